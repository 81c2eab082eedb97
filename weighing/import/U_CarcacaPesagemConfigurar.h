#pragma once
/// TF_CarcacaPesagemConfigurar: the editor of a company's scale-file import layout (format,
/// defaults, supplier, field positions, reclassification rules); the weighing window opens it
/// from "&Configurar Importação" on its layout dataset through ConfigurarImportacao.

#include "framework/C_DetailGrid5.h"
#include "platform/db/UpdateSql.h"

#include <QHash>

class QKeyEvent;
class QTabWidget;
class QToolButton;

namespace pesagem::ui {
class DataGrid;
class DbCheckBox;
class DbEdit;
class DbRadioGroup;
} // namespace pesagem::ui

namespace pesagem::weighing {

/// Opens the layout editor, owned by `owner`, in change mode on `layout` (the weighing window's
/// Q_ImportacaoCarcaca, open for company `empresa`) and releases it afterwards. A company
/// without a layout row is told so, and how one is created, instead.
void ConfigurarImportacao(db::Query &layout, double empresa, QWidget *owner);

class TF_CarcacaPesagemConfigurar : public framework::TF_DetailGrid5 {
    Q_OBJECT
public:
    /// An editor whose controls are bound to `layout` (the weighing window's layout dataset).
    explicit TF_CarcacaPesagemConfigurar(db::Query *layout, QWidget *parent = nullptr);
    ~TF_CarcacaPesagemConfigurar() override;

protected:
    void FormShow() override;
    void FormClose(bool &CanClose) override;
    bool FormKeyPress(QKeyEvent *event) override;

private:
    void buildTopo();
    void buildValoresPadrao();
    void buildCampos();
    void buildReclassificacao();
    /// An edit on `campo` of the layout with its lookup button and exit handler.
    ui::DbEdit *novaEdicao(QWidget *pai, const char *nome, const char *campo, QToolButton *botao,
                           void (TF_CarcacaPesagemConfigurar::*saida)());
    QToolButton *novoBotao(QWidget *pai, const char *nome);

    void AtualizarColunasPosicao();
    void cxDBRadioGroup1Click();
    void Q_ImportacaoCarcacaCamposAfterPost();
    /// The storage-address list of the session's company, or (verificando) the description of
    /// address `idEndereco` in it ("" when it is not there).
    QString EnderecoPadraoSql(bool verificando, double idEndereco) const;

    /// The three steps of every lookup button: focus on the edit, the lookup, and (unless it
    /// was cancelled) the value written into `coluna` and the edit's exit check.
    void Pesquisa(ui::DbEdit *edit, const QString &sql, const QString &coluna,
                  void (TF_CarcacaPesagemConfigurar::*saida)());

    // Exit handlers of the edits.
    void DBEditGeneroExit();
    void DBEditDestinoExit();
    void DBEditTipificacaoExit();
    void DBEditQualidadeExit();
    void DBEditIdadeExit();
    void DBEditEnderecoExit();
    void DBEditFornecedorExit();
    void DBEditIdadeRebaixaExit();
    void DBEdit2Exit();
    void DBEditEspecieFemeaRebaixaExit();
    void DBEdit4Exit();
    void DBEditEspecieMachoRebaixaExit();

    /// Checks the species in `coluna`: unknown or inactive ones are refused (message, description
    /// cleared, focus back, silent stop); a known active one shows its description.
    void VerificaEspecie(ui::DbEdit *edit, const QString &coluna, const QString &descricao);
    /// Checks the age-class code in `coluna` and sets its description and id, or refuses it.
    void VerificaIdade(ui::DbEdit *edit, const QString &coluna, const QString &descricao, const QString &id);
    /// `descricao` := the description of the key in `coluna` from `tabela` (empty when unknown).
    void MostraDescricao(const QString &coluna, const QString &descricao, const QString &tabela,
                         const QString &campo, const QString &chave);
    /// Writes `valor` into `campo` of the layout, putting it in edit first.
    void Escreve(const QString &campo, const QVariant &valor);
    bool zero(const QString &campo) const;
    void devolveFoco(QWidget *edit);

    db::Query *Q_ImportacaoCarcaca;
    db::Query *Q_ImportacaoCarcacaCampos = nullptr;
    db::UpdateSql UPD_ImportacaoCarcacaCampos;

    ui::DbRadioGroup *cxDBRadioGroup1 = nullptr;
    ui::DbCheckBox *DBCheckBox1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    QWidget *tbReclassificacao = nullptr;
    ui::DataGrid *cxGrid1 = nullptr;

    ui::DbEdit *DBEditGenero = nullptr;
    ui::DbEdit *DBEditDestino = nullptr;
    ui::DbEdit *DBEditTipificacao = nullptr;
    ui::DbEdit *DBEditQualidade = nullptr;
    ui::DbEdit *DBEditIdade = nullptr;
    ui::DbEdit *DBEditEndereco = nullptr;
    ui::DbEdit *DBEditFornecedor = nullptr;
    ui::DbEdit *DBEdit1 = nullptr;
    ui::DbEdit *DBEditIdadeRebaixa = nullptr;
    ui::DbEdit *DBEdit3 = nullptr;
    ui::DbEdit *DBEdit2 = nullptr;
    ui::DbEdit *DBEditEspecieFemeaRebaixa = nullptr;
    ui::DbEdit *DBEdit5 = nullptr;
    ui::DbEdit *DBEdit4 = nullptr;
    ui::DbEdit *DBEditEspecieMachoRebaixa = nullptr;

    QToolButton *bGenero = nullptr;
    QToolButton *bdestino = nullptr;
    QToolButton *btipificacao = nullptr;
    QToolButton *bqualidade = nullptr;
    QToolButton *bidade = nullptr;
    QToolButton *bendereco = nullptr;
    QToolButton *bfornecedor = nullptr;
    QToolButton *bIdadeRebaixa = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *bEspecieFemeaRebaixa = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QToolButton *bEspecieMachoRebaixa = nullptr;

    /// The lookup button that F3 clicks in each edit.
    QHash<QWidget *, QToolButton *> m_botaoDaEdicao;
};

} // namespace pesagem::weighing
