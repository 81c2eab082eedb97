#pragma once
/// TF_CarcacaPesagemGerar: generates a run of weighing rows with zero weights for the weighing
/// window's lot (species, head count, destinations, typing, quality, occurrence and storage
/// addresses given once for the whole run). Opened modally by the weighing window's
/// "&Gerar Carcaças" (bGerarCarcacas); it reads the lot, company, dates and parameters through
/// the weighing window's public operations and refreshes it after each run.

#include "framework/C_Form5.h"

class QFrame;
class QLabel;
class QToolButton;

namespace pesagem::framework {
class TNumEdit;
}
namespace pesagem::ui {
class DbText;
}

namespace pesagem::weighing {

class JanelaDoLote;

class TF_CarcacaPesagemGerar : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    /// A window for the lot of `pesagem`, owned by it.
    explicit TF_CarcacaPesagemGerar(JanelaDoLote *pesagem);
    ~TF_CarcacaPesagemGerar() override;

    /// The weight with which the weight class of generated rows is looked up.
    double pesoClasse() const { return peso_total; }

protected:
    void FormShow() override;

private:
    double peso_total = 0.01;

    /// One code field: its edit, lookup button and description label.
    struct Campo {
        framework::TNumEdit *edit = nullptr;
        QToolButton *botao = nullptr;
        QLabel *descricao = nullptr;
    };
    Campo criaCampo(const char *edit, const char *botao, const char *descricao, QWidget *parent);
    /// Opens the lookup on `sql` for `campo` and runs `saida` on a chosen code.
    void pesquisa(const Campo &campo, const QString &sql, int operador,
                  void (TF_CarcacaPesagemGerar::*saida)());
    double parametro(const char *nome) const;
    void mostraBandaB();
    void validaEnderecoCampo(const Campo &campo, bool limpaCodigoZero);
    /// Shows the description of the code in `campo` read from `tabelaDoCodigo` by its key `chave`
    /// (a dash for no code), then checks the station.
    void mostraDescricao(const Campo &campo, const QString &tabelaDoCodigo, const QString &chave);
    void buildCampos();
    void ligaPesquisas();
    void ligaSaidas();

    // Lookups.
    void SpeedButton2Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void b_TipificacaoClick();
    void btnTipificacaoBClick();
    void bOcorrenciaClick();
    void b_EnderecamentoClick();
    void btnEnderecoBClick();
    // Exit handlers.
    void NumEdit2Exit();
    void NumEdit3Exit();
    void NumEdit4Exit();
    void NumEdit5Exit();
    void edtTipificacaoBExit();
    void NumEdit6Exit();
    void NumEdtOcorrenciaExit();
    void NumEdit7Exit();
    void edtEnderecoBExit();
    /// Checks the scale station, sets the Ok button and shows or hides the side-B fields.
    void Verifica_Estacao();
    /// The generation.
    void SpeedButton6Click();

    JanelaDoLote *m_pesagem;

    QToolButton *SpeedButton6 = nullptr; ///< "&Ok"
    ui::DbText *DBText1 = nullptr;       ///< "Data Abate"
    ui::DbText *DBText2 = nullptr;       ///< "Lote"
    ui::DbText *DBText3 = nullptr;       ///< "Pecuarista"
    Campo m_genero;                      ///< NumEdit2, SpeedButton2, Label8
    framework::TNumEdit *NumEdit3 = nullptr;
    Campo m_destinoA;         ///< NumEdit4, SpeedButton4, Label10
    QLabel *Label6 = nullptr; ///< " Destino A" / "Destino"
    QFrame *pnlTipificacao = nullptr;
    Campo m_destinoB;    ///< edtTipificacaoB, btnTipificacaoB, lblTipificacaoB
    Campo m_tipificacao; ///< NumEdit6, b_Tipificacao, Label17
    Campo m_qualidade;   ///< NumEdit5, SpeedButton5, Label11
    Campo m_ocorrencia;  ///< NumEdtOcorrencia, bOcorrencia, lblOcorrencia
    QLabel *lblEnderecoA = nullptr;
    Campo m_enderecoA; ///< NumEdit7, b_Enderecamento, Label19
    QLabel *lblEnderecoB = nullptr;
    Campo m_enderecoB; ///< edtEnderecoB, btnEnderecoB, txtEnderecoB
};

} // namespace pesagem::weighing
