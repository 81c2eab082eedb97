#pragma once
/// TF_CarcacaPesagem: the weighing window, where the operator chooses company, slaughter date
/// and lot, corrects the weights of the lot's rows and starts everything else done to the lot.
/// Opened by Ex_F_CarcacaPesagem; its child windows reach it through host::F_CarcacaPesagem(),
/// read and call only its public members and refresh it with Atualizar() (a click of B_Localiza).

#include "framework/C_EntryGrid5.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "weighing/lot/JanelaDoLote.h"
#include "weighing/record/GravacaoPesos.h"

#include <QDate>
#include <QDateTime>
#include <QString>

class QLabel;
class QFrame;
class QStatusBar;
class QToolButton;

namespace pesagem::framework {
class TNumEdit;
}
namespace pesagem::ui {
class DataGrid;
class DateEdit;
class DateTimeEdit;
class DbLookupComboBox;
class DbText;
} // namespace pesagem::ui

namespace pesagem::weighing {

namespace encerramento {
enum class Quarteio;
}
class AcompanhamentoLote;
class PainelBalanca;

class TF_CarcacaPesagem : public framework::TF_EntryGrid5, public JanelaDoLote {
    Q_OBJECT
public:
    explicit TF_CarcacaPesagem(QWidget *parent = nullptr);
    ~TF_CarcacaPesagem() override;

    QWidget *janela() override { return this; }

    /// Shows grid column 7 ("Destino B") only when the company uses per-side destinations.
    void Verifica_Parametros() override;

    /// The lot in the lot edit (0: none).
    double loteSelecionado() const override;
    /// CODIGO_EMPRESA of the current row of the company list (0 when the list is empty).
    double empresaSelecionada() const override;

    // What the child windows (layout, import, generation, dead-animal count) read and call.
    // They use only these, never the controls.
    /// The slaughter date of the date edit.
    QDate dataAbate() const;
    /// The weighing start and end times of the header.
    QDateTime horarioInicio() const override;
    QDateTime horarioTermino() const override;
    /// The company's parameters (Q_Parametro; empty when the company has none).
    db::Query &parametros() const override;
    /// The chosen lot's row (Q_loteAbate; empty without a lot).
    db::Query &loteAbate() const override;
    /// The company's import layout (Q_ImportacaoCarcaca, cached, through UPD_ImportacaoCarcaca).
    db::Query &importacaoCarcaca() const;
    /// The weight-class lookup (Q_ClassificacaoPesagem).
    db::Query &classificacaoPesagem() const;
    /// The lot's weighing rows (MainTable).
    db::Query &linhas() const;
    /// Rereads rows, totals, lot and layout: what a click of B_Localiza does.
    void Atualizar() override;
    /// Whether rows may be generated: the lot is open (its close button reads "&Encerrar") and
    /// that button is enabled or the window lists no rows.
    bool loteAberto() const override;
    /// The storage addresses eligible for the window's lot, slaughter date and company: with
    /// pValida false the list statement (for the lookup dialog), with pValida true the
    /// description of address pEndereco when it is eligible; empty otherwise. Without a lot or
    /// a date it says so in an error dialog and answers empty.
    QString validaEndereco(bool pValida, double pEndereco) override;
    /// True when the address can take one more carcass of the species; otherwise raises the
    /// reason (the first rule broken).
    bool F_ValidarEndereco(double P_id_endereco_almoxarifado, double P_Id_Especie_Gado);
    /// True, after a warning dialog, when the lot has fewer head left to weigh than
    /// p_Quantidade (never when the company confirms dead animals).
    bool VerificarLoteEsgotado(double p_IdLoteAbate, double p_Quantidade) override;

private:
    // Toolbar buttons of this window.
    QToolButton *SpeedButton3 = nullptr;          ///< "&Encerrar" / "Li&berar"
    QToolButton *bGerarCarcacas = nullptr;        ///< "&Gerar Carcaças"
    QToolButton *bImportarCarcaca = nullptr;      ///< "&Importar Carcaças" / "&Desfazer Importação"
    QToolButton *bConfigurarImportacao = nullptr; ///< "&Configurar Importação"
    QToolButton *bRomaneio = nullptr;             ///< "&Romaneio": the lot's weighing report
    QToolButton *bCapturarPeso = nullptr;         ///< "Capturar Peso" (F5): only with a scale link

    // Header.
    QFrame *pnlTop = nullptr;
    ui::DbLookupComboBox *DBLookupComboBox1 = nullptr; ///< "Empresa"
    ui::DateEdit *AdrockDateTimeEdit1 = nullptr;       ///< "Data do Abate"
    framework::TNumEdit *NumEdit1 = nullptr;           ///< "Lote"
    QToolButton *SpeedButton1 = nullptr;               ///< lot lookup (F3 in the lot edit)
    ui::DateTimeEdit *AdrockDateTimeEdit2 = nullptr;   ///< "Horário de Início"
    ui::DateTimeEdit *AdrockDateTimeEdit3 = nullptr;   ///< "Horário de Término"
    /// Beside the header: the live reading of the station's scale (only with a scale link).
    PainelBalanca *pnlBalanca = nullptr;

    // Totals.
    QFrame *Panel1 = nullptr;
    ui::DbText *DBText1 = nullptr; ///< "Total de Cabeças"
    ui::DbText *DBText2 = nullptr; ///< "Peso Total"
    ui::DbText *DBText3 = nullptr; ///< "Média (Peso)"

    ui::DataGrid *DBGrid1 = nullptr;

    // Status line: that the lot was changed by another station, and when; or that the window
    // no longer hears of such changes.
    QStatusBar *StatusBar1 = nullptr;
    QLabel *lblLoteAlterado = nullptr;
    /// Follows the lot shown while the window is open (reloads on another session's change).
    AcompanhamentoLote *m_acompanhamento = nullptr;
    /// The lot of the last reload (0: none).
    double m_loteExibido = 0;
    /// True while the lot is reloaded: the totals are read once, after the rows, not at every
    /// move of the current row.
    bool m_recarregandoAoVivo = false;

    // Datasets (the child windows read them through the accessors above).
    db::Query *Q_Empresa = nullptr;
    db::Query *Q_Parametro = nullptr;
    db::Query *Q_ClassificacaoPesagem = nullptr;
    db::Query *Q_Total = nullptr;
    db::Query *Q_loteAbate = nullptr;
    db::Query *Q_LinhaProducao = nullptr;
    db::Query *Q_ImportacaoCarcaca = nullptr;
    db::UpdateSql UPD_ImportacaoCarcaca;

    /// Working fields of the row being saved.
    double peso_total = 0;
    double id_carcaca_pesagem = 0;
    /// The captures written into the row being typed, recorded with its save.
    registro::GravacaoPesos m_gravacao;

public:
    /// Creates the virtual quartering of every qualifying row of the lot, or reverses it
    /// (closing and reopening the lot, deleting a released row).
    void GerarQuarteioVirtual();
    void EstornarQuarteioVirtual();

private:
    // Handlers.
    void FormShow() override;
    void FormClose() override;
    void DBLookupComboBox1CloseUp();
    void AdrockDateTimeEdit1Exit();
    void NumEdit1Exit();
    void SpeedButton1Click();
    void B_LocalizaClick() override;
    void B_NovoClick() override;
    void B_AlteraClick() override;
    void B_ExcluiClick() override;
    void bGerarCarcacasClick();
    void bImportarCarcacaClick();
    void bConfigurarImportacaoClick();
    void bRomaneioClick();
    void SpeedButton3Click();
    /// F5 or "Capturar Peso": the scale's settled reading into the current Peso1 or Peso2 as if
    /// typed, then on as Enter goes (DBGrid1KeyDown); a refused capture says why and writes nothing.
    void bCapturarPesoClick();
    /// Opens the scale link of the chosen company's scale station (none: the panel and the
    /// capture button hide).
    void ConfiguraBalanca();

    void MainTableAfterOpen() override;
    /// Writes the row at once, with the weighing records of its changed weights (GravacaoPesos)
    /// in the same transaction: both, or neither.
    void MainTableAfterPost() override;
    /// The row was cancelled: its captures are dropped, and the scale may take them again.
    void MainTableAfterCancel();
    /// The saved weight of a cell is not replaced by a capture unless the operator says so
    /// (No by default). Returns false when the operator keeps it.
    bool ConfirmaSubstituicao(int coluna, const balanca::Leitura &capturada);
    /// Enter in the grid: from Peso1 to Peso2 of the row, from Peso2 to Peso1 of the next row
    /// (which saves the row); on the last row it saves and stays. Elsewhere the base rule.
    bool FormKeyPress(QKeyEvent *event) override;
    bool DBGrid1KeyDown(QKeyEvent *event);

    /// Which toolbar button started B_NovoClick.
    enum class Origem { Novo, Altera, Exclui };
    void NovoAlteraExclui(Origem origem);

    void MainTableBeforeInsert();
    void MainTableBeforePost();
    void MainTableBeforeDelete();
    void MainTableAfterScroll();
    void Q_TotalAfterOpen();
    void AtualizaBotaoImportacao();
    /// The lot of the rows (ID_LOTE_ABATE of the current row; the lot edit without rows).
    double loteDasLinhas() const;
    /// Closes (or reopens) the lot and walks it as it is in the database (encerraOuLibera). A
    /// walk that stops part-way reloads the lot and says how many rows it left behind. Returns
    /// false when the window has already shown the lot anew (nothing more to do).
    bool executaNoLote(double lote, encerramento::Quarteio tipo);
    /// Whether the lot is open in the database now.
    bool loteAbertoNoBanco(double lote) const;
    /// What B_Localiza does after taking the focus away: reopens rows, totals, lot and layout
    /// for the lot in the lot edit and sets the lot's buttons and read-only state.
    void RecarregaLote();
    /// Another session changed the lot: reloads it as RecarregaLote does, keeping the focus,
    /// the current row (found again by its key) and column, and the scroll position.
    void RecarregaAoVivo();
    /// Whether a row or a cell of the grid is being typed.
    bool EmEdicao() const;
    void buildStatusBar();
    void buildHeader();
    void buildTotals();
    void buildGrid();
    void buildDatasets();
};

} // namespace pesagem::weighing
