#pragma once
/// TF_PesquisaGlobal5: the lookup dialog shared by every window of the module (one instance,
/// F_PesquisaGlobal5, created at load and reused modally); a lookup button beside a code field
/// calls Open and writes the returned value into the field.
///
///     const QVariant codigo = PesquisaCompartilhada()->Open(
///         "SELECT ID_ESPECIE_GADO \"Código\", DESCRICAO \"Descrição\" FROM NOVRA_PEC.ESPECIE_GADO",
///         1, 2, 1, pgWordSearch, QString());
///     if (codigo.isValid()) ...   // Null when the operator cancelled
///
/// The caller's statement is wrapped so that the dialog can add its own condition and order:
///
///     SELECT * FROM (
///     <the caller's statement>
///     ) Q
///     /* Clausula WHERE */
///     /* Clausula ORDER BY */
///     ORDER BY "<order column>"          (only when one is given)
///
/// The search rewrites the lines between the two markers, a click on a column title the lines
/// from the ORDER BY marker on; each keeps what the other wrote. The search text typed by the
/// operator goes into the statement only as a quoted literal (quotes doubled), a number or a
/// date read by the module's conversions; the column is one of the query's own fields.

#include <QDialog>
#include <QString>
#include <QVariant>

class QAction;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;

namespace pesagem::db {
class Query;
enum class FieldClass;
} // namespace pesagem::db

namespace pesagem::ui {
class DataGrid;
}

namespace pesagem::framework {

/// The style of a lookup: the list alone, or the list with the search panel.
enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

class TF_PesquisaGlobal5 : public QDialog {
    Q_OBJECT
public:
    /// How the search treats letter case (the three radio buttons of the search panel).
    enum class Caixa { Maiusculas, Minusculas, Identico };

    explicit TF_PesquisaGlobal5(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal5() override;

    /// Lists the rows of `SQL` and lets the operator choose one; returns the value of column
    /// `ResultField` (from 1) of the chosen row, or Null when the dialog is cancelled or the list
    /// is empty. `DefaultField` (from 1) preselects the column to search in, `DefaultOperator`
    /// (from 1) the operator ("Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=",
    /// "<>"); `OrderField`, when given, is the column the list is first sorted by. A statement
    /// the server refuses throws DbError before anything is shown.
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                  const QString &OrderField);

    /// The comparison part of a search condition for `operador` (one of the operators above)
    /// and `valor`: the value trimmed, as a literal in single quotes with its quotes doubled;
    /// "Contendo" "LIKE '%v%' ", "Iniciado" "LIKE 'v%' ", "Finalizado" "LIKE '%v' ", any other
    /// "<op> 'v' ". Percent signs and underscores typed act as wildcards; a backslash is a plain
    /// character. `backslashEscapes` says that the server reads backslashes in literals as
    /// escapes (then they are doubled). Throws DbError for an operator not in the list.
    static QString Predicado(const QString &operador, const QString &valor, bool backslashEscapes = false);

    /// The search condition after WHERE for the column `campo` of class `classe`: a text column
    /// compares through UPPER or LOWER (the value cased alike) or as it is; a number column
    /// takes only a number (LIKE operators: digits of one) and a date column only a date
    /// (LIKE operators: digits and separators of one; a day alone is compared with the day of
    /// the column, a day with a time with the whole date-time), else ConvertError with the
    /// module's message. The column name is written as a quoted identifier.
    static QString Condicao(const QString &campo, db::FieldClass classe, const QString &operador,
                            const QString &texto, Caixa caixa, bool backslashEscapes = false);

    /// The style of the current call: 1 for pgWordSearch, 0 otherwise (the form's tag).
    int Tag() const { return m_tag; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar();
    void buildPesquisa();
    void buildLista();
    void buildMenus();
    void FormShow();
    void B_OKClick();
    void B_CancelaClick();
    void B_LocalizaClick();
    void Word_SearchChange();
    void QueryAfterOpen();
    void DBGrid1TitleClick(int column);
    void Localizar1Click();
    Caixa caixaEscolhida() const;
    bool servidorEscapaBarra() const;

    QFrame *Panel_ToolBar;
    QFrame *Panel_TopToolBar;
    QFrame *ToolBar2;
    QFrame *Bevel_Panel;
    QToolButton *B_OK;
    QToolButton *B_Cancela;
    QToolButton *B_Localiza;
    QToolButton *B_Tabela;
    QFrame *Panel1;
    QComboBox *ComboBox1;
    QComboBox *ComboBox2;
    QLineEdit *Word_Search;
    QRadioButton *RadioMaiuscula;
    QRadioButton *RadioMinuscula;
    QRadioButton *RadioIdentico;
    ui::DataGrid *DBGrid1;
    db::Query *Query;
    QMenu *PopupMenu1;
    QAction *Pesquisar1;
    QAction *N1;
    QAction *OK1;
    QAction *Cancela1;
    QMenu *PopupMenu2;
    QAction *Localizar1;
    int m_tag = 0;
    bool m_selecionarBusca = false;
};

} // namespace pesagem::framework
