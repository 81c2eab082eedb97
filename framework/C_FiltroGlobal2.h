#pragma once
/// TF_FiltroGlobal2: the filter dialog of the list windows (TF_EntryGrid5 creates one for each
/// use of its filter command): the operator lists criteria (column, operator, values, joined
/// by "E" or "OU"), and on OK the WHERE section of the list's main query is rewritten, tested
/// against the server and the query reopened.

#include "framework/FiltroSql.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/db/UpdateSql.h"

#include <QDialog>
#include <QStringList>

#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QScrollArea;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace pesagem::framework {

class LinhaCriterio;

/// A parameter value of the main query, kept by position while its statement is replaced.
struct ValorParametro {
    db::Param::Kind kind = db::Param::Kind::Unbound;
    QVariant value;
};

/// Declares on the closed `query` the five fields of the criteria record: CONECTOR (2),
/// CAMPO (30), OPERADOR (15), VALOR1 (40), VALOR2 (40), so that it opens as an empty
/// in-memory table.
void DeclaraCriterio(db::Query &query);

class TF_FiltroGlobal2 : public QDialog {
    Q_OBJECT
public:
    /// The dialog owned by the list window `owner`; its criteria query is open and empty.
    explicit TF_FiltroGlobal2(QWidget *owner = nullptr);
    ~TF_FiltroGlobal2() override;

    /// Shows the dialog modally on the criteria in Q_Criterio. When the operator confirms and
    /// the new statement is accepted by the server, MTable's filter section is replaced, its
    /// parameter values and sort section kept, and it is reopened; OK tells whether that
    /// happened. An invalid criterion shows "Erro no Critério de Seleção!" and leaves MTable as
    /// it was; a value of a date column that is not a date shows the date message and stops
    /// silently (db::Abort). When the statement passes the test but fails to open (a failure
    /// only rows bring out), "Erro no Critério de Seleção!" is shown and MTable is reopened
    /// with its previous statement.
    void Filtro(db::Query &MTable);

    /// The criteria in Q_Criterio, from the first row (the current row moves).
    std::vector<filtro::Criterio> Criterios();

    /// True when the last Filtro ended with a statement that was accepted and opened.
    bool OK = false;
    /// The name of MTable's first field: the column of a new criterion.
    QString CampoDefault;
    /// MTable's parameter values, by position, while Filtro runs.
    std::vector<ValorParametro> ParametersValues;

    /// The criteria rows (CONECTOR, CAMPO, OPERADOR, VALOR1, VALOR2): an in-memory table,
    /// filled by the caller before Filtro and read back after a confirmed call.
    db::Query *Q_Criterio = nullptr;
    /// Comment-only statements: the criteria rows are never written anywhere.
    db::UpdateSql Upd_Criterio;
    /// Runs the rewritten statement once, without rows, before MTable takes it.
    db::Query *QryTeste = nullptr;

    // Event handlers.
    void B_OK1Click();
    void B_Cancela1Click();
    void Q_CriterioAfterInsert();
    /// The operator of the criterion on row `linha` was chosen: "NULO" clears both values,
    /// anything but "ENTRE" clears value 2.
    void DBComboBox2Change(int linha);
    /// Value 1 of row `linha` becomes read-only (no-entry cursor) under "NULO".
    void DBEdit1Click(int linha);
    /// Value 2 of row `linha` is editable only under "ENTRE".
    void DBEdit2Click(int linha);

    /// The row panel of criterion `linha` in DBCtrlGrid1 (holding DBComboBox3, DBComboBox1,
    /// DBComboBox2, DBEdit1, DBEdit2), or nullptr.
    QWidget *Linha(int linha) const;
    int Linhas() const { return int(m_linhas.size()); }

    /// The values of `query`'s parameters, by position (what Filtro keeps in ParametersValues).
    static void GuardaParametros(db::Query &query, std::vector<ValorParametro> &valores);
    /// Gives `query`'s parameters the kept `valores`, by position.
    static void RestauraParametros(db::Query &query, const std::vector<ValorParametro> &valores);

private:
    void buildTitulos();
    friend class LinhaCriterio;

    /// Whether the server accepts `corpo` with the kept parameter values; never shows anything.
    bool TestaComando(const QStringList &corpo);
    /// Gives MTable `comando` with the kept parameter values and opens it; false, with MTable
    /// closed, when the server refuses it (an open transaction goes on).
    bool AbreComando(db::Query &MTable, const QStringList &comando);
    /// A savepoint named `nome` when a transaction is open on the test query's database.
    std::optional<db::Savepoint> PontoDeRetorno(const QString &nome) const;
    /// Writes `valor` into field `campo` of criterion `linha` (posted at once).
    void Escreve(int linha, const QString &campo, const QString &valor);
    void MostraLinhas();
    void MostraLinha(int linha);
    void MostraCorrente();

    QToolBar *ToolBar1 = nullptr;
    QScrollArea *DBCtrlGrid1 = nullptr;
    QVBoxLayout *m_layoutLinhas = nullptr;
    QWidget *DBNavigator1 = nullptr;
    QToolButton *B_OK = nullptr;
    QToolButton *B_Cancela = nullptr;
    std::vector<LinhaCriterio *> m_linhas;
    QStringList m_campos; ///< the items of DBComboBox1
};

} // namespace pesagem::framework
