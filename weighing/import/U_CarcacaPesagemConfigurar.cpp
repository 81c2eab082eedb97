/*
 * Edits a company's carcass-import layout in a window with three tabs: default codes, the
 * per-field import grid, and reclassification rules. ConfigurarImportacao refuses an empty layout
 * and otherwise opens TF_CarcacaPesagemConfigurar on the caller's query, and the window's edits,
 * radio group and check box are bound to that layout row. The field grid runs on its own query,
 * which FormShow reopens for the layout's ID and which is written to the database on each post.
 * Each code edit has a lookup button, also reached with F3, and an exit check that fills the bound
 * description column. The species and age checks throw db::Abort to stop the action when a code is
 * unknown or inactive.
 */
#include "weighing/import/U_CarcacaPesagemConfigurar.h"

#include "common/RotinasComuns.h"
#include "framework/C_PesquisaGlobal5.h"
#include "framework/ExitHandler.h"
#include "framework/PesquisaCompartilhada.h"
#include "platform/db/Abort.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/Format.h"
#include "platform/db/Query.h"
#include "platform/db/TempQuery.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DbCheckBox.h"
#include "platform/ui/DbEdit.h"
#include "platform/ui/DbRadioGroup.h"
#include "platform/ui/DbText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "weighing/import/ConsultasImportacao.h"
#include "weighing/lot/ModeloPesagem.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include <memory>

namespace pesagem::weighing {

namespace {

using db::kDataBase;
namespace campo = consultas::campo;
namespace param = consultas::param;
using consultas::listaDestinos;
using consultas::listaEspecies;
using consultas::listaFornecedores;
using consultas::listaIdades;
using consultas::listaQualidades;
using consultas::listaTipificacoes;

/// The check of a typed default address: its description in the address list. The list is
/// the text %1; parameter ID_ENDERECO (kParamEndereco).
const char16_t kEnderecoDaLista[] = uR"(
SELECT "Descrição" FROM (
%1
) ENDERECOS
 WHERE "Código" = :ID_ENDERECO
)";
// Named parameter of kEnderecoDaLista; EnderecoPadraoSql sets it to the typed code before opening
// the check.
const QString kParamEndereco = QStringLiteral("ID_ENDERECO");

// Information box with only an OK button, shown over janela; used for every refusal message of the
// exit checks.
void informa(const QString &texto, QWidget *janela)
{
    ui::messageDlg(texto, ui::MsgKind::Information, ui::Button::Ok, janela);
}

// Tells whether devolveFoco may move the focus back: a null, hidden, disabled or NoFocus widget is
// left alone, so a refused check never tries to focus a control that cannot take it.
bool podeReceberFoco(const QWidget *control)
{
    return control && control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus;
}

// Bold read-only description shown beside a code edit, bound to a description column of the layout
// query. The exit checks fill that column through Escreve, and the text shows what is written
// there.
ui::DbText *novaDescricao(QWidget *pai, const QString &nome, db::Query *layout, const QString &campo)
{
    auto *texto = new ui::DbText(pai);
    texto->setObjectName(nome);
    QFont fonte = texto->font();
    fonte.setBold(true);
    texto->setFont(fonte);
    texto->setMinimumWidth(260);
    texto->bind(layout, campo);
    return texto;
}

} // namespace

// Entry point: opens the configuration window for the layout row already loaded in `layout`. A
// closed or empty query means the company has no layout, so only a warning naming the company code
// is shown. The window is owned by a unique_ptr and is destroyed when this function returns, so it
// lives only for the AlteraRegistro call.
void ConfigurarImportacao(db::Query &layout, double empresa, QWidget *owner)
{
    if (!layout.isOpen() || layout.isEmpty()) {
        // The company code as it appears twice in the warning, formatted from the double.
        const QString codigo = fmt::floatToStr(empresa);
        ui::messageDlg(
            QStringLiteral("Atenção! A empresa ") + codigo +
                QStringLiteral(" não possui layout de importação de carcaças. Solicite ao administrador "
                               "do sistema a criação do layout (rotina "
                               "novra_pec.pkg_importacao_carcaca_criar_layout(") +
                codigo + QStringLiteral(")) e configure-o em seguida."),
            ui::MsgKind::Warning, ui::Button::Ok, owner);
        return;
    }
    // The window gets a pointer to `layout`, so every bound control reads and writes the caller's
    // row.
    const auto editor = std::make_unique<TF_CarcacaPesagemConfigurar>(&layout, owner);
    editor->AlteraRegistro(layout);
}

// Sets up the field-list query before any tab is built, since buildCampos hands it to the grid.
// The order of the build calls matters: `principal` must be the client area's layout before
// buildTopo adds its panel through clientArea()->layout(), and PageControl1 must exist before the
// three tab builders add their pages. FirstTabField points at DBEditGenero, so it is set only
// after buildValoresPadrao creates that edit.
TF_CarcacaPesagemConfigurar::TF_CarcacaPesagemConfigurar(db::Query *layout, QWidget *parent)
    : TF_DetailGrid5(parent), Q_ImportacaoCarcaca(layout)
{
    setObjectName(QStringLiteral("F_CarcacaPesagemConfigurar"));
    setWindowTitle(QStringLiteral("Carcaça Pesagem - Configurar"));
    // Layout rows come from the creation routine named in ConfigurarImportacao's warning, not from
    // this window, so New is hidden.
    Band.setButtonVisible(B_Novo, false);
    // Insert would click the hidden button and start a layout row that cannot be saved (the
    // layout has no insert statement).
    Novo1->setEnabled(false);

    Q_ImportacaoCarcacaCampos = new db::Query(kDataBase, this);
    Q_ImportacaoCarcacaCampos->setObjectName(QStringLiteral("Q_ImportacaoCarcacaCampos"));
    // Only a modify statement is given: with cached updates, changes to the existing field rows
    // are what the update object applies.
    Q_ImportacaoCarcacaCampos->sql() = consultas::importacaoCarcacaCampos();
    UPD_ImportacaoCarcacaCampos.modifySql() = consultas::updImportacaoCarcacaCamposModify();
    Q_ImportacaoCarcacaCampos->setCachedUpdates(true);
    Q_ImportacaoCarcacaCampos->setUpdateObject(&UPD_ImportacaoCarcacaCampos);
    // The field rows are those of the layout: none is added or removed here.
    Q_ImportacaoCarcacaCampos->beforeInsert = [](db::Query &) { throw db::Abort(); };
    Q_ImportacaoCarcacaCampos->beforeDelete = [](db::Query &) { throw db::Abort(); };
    // Each post is pushed to the database at once; see Q_ImportacaoCarcacaCamposAfterPost.
    Q_ImportacaoCarcacaCampos->afterPost = [this](db::Query &) { Q_ImportacaoCarcacaCamposAfterPost(); };

    auto *principal = new QVBoxLayout(clientArea());
    principal->setContentsMargins(6, 6, 6, 6);
    buildTopo();
    PageControl1 = new QTabWidget(clientArea());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    buildValoresPadrao();
    buildCampos();
    buildReclassificacao();
    principal->addWidget(PageControl1, 1);
    FirstTabField = DBEditGenero;
    resize(680, 600);
}

TF_CarcacaPesagemConfigurar::~TF_CarcacaPesagemConfigurar()
{
    // The field list's handlers reach the grid: none may run while the window goes.
    Q_ImportacaoCarcacaCampos->afterPost = nullptr;
}

// --- building ---------------------------------------------------------------------------------

void TF_CarcacaPesagemConfigurar::buildTopo()
{
    // Top panel above the tabs: the file format and the quantity-check flag, both bound to the
    // layout row.
    auto *pnlTopo = new QFrame(clientArea());
    pnlTopo->setObjectName(QStringLiteral("Panel1"));
    auto *linha = new QHBoxLayout(pnlTopo);
    linha->setContentsMargins(0, 0, 0, 0);
    auto *rotulo = new QLabel(QStringLiteral("Formato do Arquivo"), pnlTopo);
    cxDBRadioGroup1 = new ui::DbRadioGroup(pnlTopo);
    cxDBRadioGroup1->setObjectName(QStringLiteral("cxDBRadioGroup1"));
    // Item order matters: AtualizarColunasPosicao reads the index, 0 for fixed width (stored as B)
    // and 1 for CSV (stored as C).
    cxDBRadioGroup1->addItem(QStringLiteral("Campos de Tamanho Fixo"), QStringLiteral("B"));
    cxDBRadioGroup1->addItem(QStringLiteral("Campos Separados por Vírgula (CSV)"), QStringLiteral("C"));
    cxDBRadioGroup1->setColumns(2);
    cxDBRadioGroup1->bind(Q_ImportacaoCarcaca, QStringLiteral("FORMATO_ARQUIVO"));
    // Switching the format swaps the visible position columns of the field grid at once.
    connect(cxDBRadioGroup1, &ui::DbRadioGroup::itemClicked, this,
            ui::guarded([this] { cxDBRadioGroup1Click(); }));
    DBCheckBox1 = new ui::DbCheckBox(QStringLiteral("Validar Quantidade Importada x Recebida"), pnlTopo);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    // The flag is stored as the text 1 or 0.
    DBCheckBox1->setValueChecked(QStringLiteral("1"));
    DBCheckBox1->setValueUnchecked(QStringLiteral("0"));
    DBCheckBox1->bind(Q_ImportacaoCarcaca, QStringLiteral("VALIDAR_QUANTIDADE_CABECAS"));
    auto *coluna = new QVBoxLayout;
    coluna->addWidget(rotulo);
    coluna->addWidget(cxDBRadioGroup1);
    coluna->addWidget(DBCheckBox1);
    linha->addLayout(coluna);
    // The static_cast assumes the QVBoxLayout the constructor set on clientArea() before calling
    // this.
    static_cast<QVBoxLayout *>(clientArea()->layout())->addWidget(pnlTopo);
}

// Makes a lookup button. It is reached by a click or by F3 from its edit, never by Tab.
QToolButton *TF_CarcacaPesagemConfigurar::novoBotao(QWidget *pai, const char *nome)
{
    auto *botao = new QToolButton(pai);
    botao->setObjectName(QString::fromLatin1(nome));
    botao->setText(QStringLiteral("…"));
    botao->setToolTip(QStringLiteral("Pesquisar (F3)"));
    botao->setFocusPolicy(Qt::NoFocus); // a speed button: the focus stays in the edits
    return botao;
}

// Makes a code edit bound to column `campo` of the layout row. When `saida` is given it becomes
// the edit's exit handler, so the same check runs when the focus leaves the edit and after a
// lookup in Pesquisa. When `botao` is given the pair is recorded in m_botaoDaEdicao, which is how
// F3 finds the button; the months edits pass neither.
ui::DbEdit *TF_CarcacaPesagemConfigurar::novaEdicao(QWidget *pai, const char *nome, const char *campo,
                                                    QToolButton *botao,
                                                    void (TF_CarcacaPesagemConfigurar::*saida)())
{
    auto *edit = new ui::DbEdit(pai);
    edit->setObjectName(QString::fromLatin1(nome));
    edit->bind(Q_ImportacaoCarcaca, QString::fromLatin1(campo));
    edit->setMaximumWidth(90);
    if (saida)
        framework::setExitHandler(edit, [this, saida](QWidget *) { (this->*saida)(); });
    if (botao)
        m_botaoDaEdicao.insert(edit, botao);
    return edit;
}

// First tab: one row per default code, each with label, edit, lookup button and description, built
// from a table so that object names, bound columns, target members and exit checks stay in step.
// The table writes the created widgets into the members through alvoEdit and alvoBotao.
void TF_CarcacaPesagemConfigurar::buildValoresPadrao()
{
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto *grade = new QGridLayout(TabSheet1);
    using Saida = void (TF_CarcacaPesagemConfigurar::*)();
    // One row of the defaults tab: texts and column names, the member pointers that receive the
    // created edit and button, and the exit check of the edit.
    struct Linha {
        const char *rotulo, *edit, *campo, *botao, *descricao, *objetoDescricao;
        ui::DbEdit **alvoEdit;
        QToolButton **alvoBotao;
        Saida saida;
    };
    const Linha linhas[] = {
        {"Gênero", "DBEditGenero", "ID_ESPECIE_PADRAO", "bGenero", "DESCRICAO_ESPECIE", "DBTextGenero",
         &DBEditGenero, &bGenero, &TF_CarcacaPesagemConfigurar::DBEditGeneroExit},
        {"Destino", "DBEditDestino", "ID_TIPIFICACAO_GADO_PADRAO", "bdestino", "DESCRICAO_DESTINO",
         "DBTextDestino", &DBEditDestino, &bdestino, &TF_CarcacaPesagemConfigurar::DBEditDestinoExit},
        {"Tipificação", "DBEditTipificacao", "ID_TIPIFICACAO_CARCACA_PADRAO", "btipificacao",
         "DESCRICAO_TIPIFICACAO", "DBTextTipificacao", &DBEditTipificacao, &btipificacao,
         &TF_CarcacaPesagemConfigurar::DBEditTipificacaoExit},
        {"Qualidade", "DBEditQualidade", "ID_QUALIDADE_PADRAO", "bqualidade", "DESCRICAO_QUALIDADE",
         "DBTextQualidade", &DBEditQualidade, &bqualidade, &TF_CarcacaPesagemConfigurar::DBEditQualidadeExit},
        {"Idade", "DBEditIdade", "CODIGO_IDADE", "bidade", "DESCRICAO_IDADE", "DBTextIdade", &DBEditIdade,
         &bidade, &TF_CarcacaPesagemConfigurar::DBEditIdadeExit},
        {"Endereço", "DBEditEndereco", "ID_ENDERECO_PADRAO", "bendereco", "DESCRICAO_ENDERECO",
         "DBTextEndereco", &DBEditEndereco, &bendereco, &TF_CarcacaPesagemConfigurar::DBEditEnderecoExit},
        {"Fornecedor", "DBEditFornecedor", "CODIGO_FORNECEDOR", "bfornecedor", "RAZAO_SOCIAL_FORNECEDOR",
         "DBTextFornecedor", &DBEditFornecedor, &bfornecedor,
         &TF_CarcacaPesagemConfigurar::DBEditFornecedorExit},
    };
    int r = 0;
    // The button is made before the edit in each pass because novaEdicao records it for F3.
    for (const Linha &l : linhas) {
        *l.alvoBotao = novoBotao(TabSheet1, l.botao);
        *l.alvoEdit = novaEdicao(TabSheet1, l.edit, l.campo, *l.alvoBotao, l.saida);
        grade->addWidget(new QLabel(QString::fromUtf8(l.rotulo), TabSheet1), r, 0);
        grade->addWidget(*l.alvoEdit, r, 1);
        grade->addWidget(*l.alvoBotao, r, 2);
        grade->addWidget(novaDescricao(TabSheet1, QString::fromLatin1(l.objetoDescricao), Q_ImportacaoCarcaca,
                                       QString::fromLatin1(l.descricao)),
                         r, 3);
        ++r;
    }
    // Column 3 (descriptions) takes the spare width, and the empty row after the last one takes
    // the spare height, keeping the rows at the top.
    grade->setColumnStretch(3, 1);
    grade->setRowStretch(r, 1);
    PageControl1->addTab(TabSheet1, QStringLiteral("Valores Padrão"));

    // Connects a lookup button. The SQL is a std::function called on each click, so the address
    // list is built with the company current at that moment. The column must be the one the edit
    // is bound to, since Pesquisa writes the chosen code there and then runs the exit check.
    const auto liga = [this](QToolButton *botao, ui::DbEdit *edit, std::function<QString()> sql,
                             const char *coluna, Saida saida) {
        connect(botao, &QToolButton::clicked, this,
                ui::guarded([this, edit, sql = std::move(sql), coluna = QString::fromLatin1(coluna), saida] {
                    Pesquisa(edit, sql(), coluna, saida);
                }));
    };
    liga(
        bGenero, DBEditGenero, [] { return listaEspecies(); }, "ID_ESPECIE_PADRAO",
        &TF_CarcacaPesagemConfigurar::DBEditGeneroExit);
    liga(
        bdestino, DBEditDestino, [] { return listaDestinos(); }, "ID_TIPIFICACAO_GADO_PADRAO",
        &TF_CarcacaPesagemConfigurar::DBEditDestinoExit);
    liga(
        btipificacao, DBEditTipificacao, [] { return listaTipificacoes(); }, "ID_TIPIFICACAO_CARCACA_PADRAO",
        &TF_CarcacaPesagemConfigurar::DBEditTipificacaoExit);
    liga(
        bqualidade, DBEditQualidade, [] { return listaQualidades(); }, "ID_QUALIDADE_PADRAO",
        &TF_CarcacaPesagemConfigurar::DBEditQualidadeExit);
    liga(
        bidade, DBEditIdade, [] { return listaIdades(); }, "CODIGO_IDADE",
        &TF_CarcacaPesagemConfigurar::DBEditIdadeExit);
    // With verificando false EnderecoPadraoSql returns only the list text; the 0 is not used.
    liga(
        bendereco, DBEditEndereco, [this] { return EnderecoPadraoSql(false, 0); }, "ID_ENDERECO_PADRAO",
        &TF_CarcacaPesagemConfigurar::DBEditEnderecoExit);
    liga(
        bfornecedor, DBEditFornecedor, [] { return listaFornecedores(); }, "CODIGO_FORNECEDOR",
        &TF_CarcacaPesagemConfigurar::DBEditFornecedorExit);
}

// Second tab: the grid over the field-list query. Column indices follow this order, and
// AtualizarColunasPosicao shows either 2 (CSV position) or 3 and 4 (start and end positions). Only
// NOME_CAMPO is read-only; rows cannot be added or removed because the query aborts insert and
// delete.
void TF_CarcacaPesagemConfigurar::buildCampos()
{
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto *caixa = new QVBoxLayout(TabSheet2);
    cxGrid1 = new ui::DataGrid(TabSheet2);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setQuery(Q_ImportacaoCarcacaCampos);
    // Band 0 has no caption; band 1, captioned Posição, groups the fixed-width start and end
    // columns.
    cxGrid1->setBands({QString(), QStringLiteral("Posição")});
    cxGrid1->setColumns({
        ui::GridColumn("IMPORTAR", "Importar", 60)
            .asCheckBox(QStringLiteral("1"), QStringLiteral("0"))
            .inBand(0),
        ui::GridColumn("NOME_CAMPO", "Campo", 170).asReadOnly().inBand(0),
        ui::GridColumn("POSICAO_CSV", "Posição", 70).inBand(0),
        ui::GridColumn("POSICAO_INICIAL", "Inicial", 70).inBand(1),
        ui::GridColumn("POSICAO_FINAL", "Final", 70).inBand(1),
    });
    caixa->addWidget(cxGrid1);
    PageControl1->addTab(TabSheet2, QStringLiteral("Campos"));
}

// Third tab: the age reclassification rows and one group each for female and male species. Unlike
// the defaults tab, the lookup SQL here is computed once, when the tab is built.
void TF_CarcacaPesagemConfigurar::buildReclassificacao()
{
    tbReclassificacao = new QWidget;
    tbReclassificacao->setObjectName(QStringLiteral("tbReclassificacao"));
    auto *caixa = new QVBoxLayout(tbReclassificacao);
    using Saida = void (TF_CarcacaPesagemConfigurar::*)();

    // A code edit with its button and description, in a row of `linha`.
    const auto codigo = [this](QWidget *pai, QHBoxLayout *linha, const char *nome, const char *campo,
                               QToolButton *&botao, const char *nomeBotao, const char *descricao,
                               const char *objetoDescricao, Saida saida) {
        // botao is a reference to the member pointer, so assigning here fills the member that liga
        // connects below.
        botao = novoBotao(pai, nomeBotao);
        ui::DbEdit *edit = novaEdicao(pai, nome, campo, botao, saida);
        linha->addWidget(edit);
        linha->addWidget(botao);
        linha->addWidget(novaDescricao(pai, QString::fromLatin1(objetoDescricao), Q_ImportacaoCarcaca,
                                       QString::fromLatin1(descricao)),
                         1);
        return edit;
    };
    // Months edits: no lookup button and no exit check, so F3 and Pesquisa do not apply to them.
    const auto meses = [this](QWidget *pai, const char *nome, const char *campo) {
        return novaEdicao(pai, nome, campo, nullptr, nullptr);
    };

    auto *idade = new QWidget(tbReclassificacao);
    auto *linhasIdade = new QVBoxLayout(idade);
    auto *l1 = new QHBoxLayout;
    l1->addWidget(new QLabel(
        QStringLiteral("Reclassificar Idade dos animais selecionados com cronologia abaixo de "), idade));
    DBEdit1 = meses(idade, "DBEdit1", "IDADE_MESES_ABAIXO");
    l1->addWidget(DBEdit1);
    l1->addWidget(new QLabel(QStringLiteral("meses para:"), idade));
    l1->addStretch(1);
    auto *l2 = new QHBoxLayout;
    l2->addWidget(new QLabel(QStringLiteral("Idade"), idade));
    DBEditIdadeRebaixa = codigo(idade, l2, "DBEditIdadeRebaixa", "CODIGO_IDADE_REBAIXA", bIdadeRebaixa,
                                "bIdadeRebaixa", "DESCRICAO_IDADE_REBAIXA", "DBTextIdadeRebaixa",
                                &TF_CarcacaPesagemConfigurar::DBEditIdadeRebaixaExit);
    linhasIdade->addLayout(l1);
    linhasIdade->addLayout(l2);
    caixa->addWidget(idade);

    // One reclassification group: the months edit, then the origin and destination species,
    // each a code edit with its lookup button and description.
    struct Grupo {
        const char *titulo, *nomeGrupo;
        const char *meses, *campoMeses;
        const char *origem, *campoOrigem, *botaoOrigem, *descricaoOrigem, *textoOrigem;
        const char *destino, *campoDestino, *botaoDestino, *descricaoDestino, *textoDestino;
        ui::DbEdit **edMeses, **edOrigem, **edDestino;
        QToolButton **btOrigem, **btDestino;
        Saida saidaOrigem, saidaDestino;
    };
    const Grupo grupos[] = {
        {.titulo = "Reclassificar Espécie Fêmea",
         .nomeGrupo = "GroupBoxFemea",
         .meses = "DBEdit3",
         .campoMeses = "FEMEA_MESES_ACIMA",
         .origem = "DBEdit2",
         .campoOrigem = "ID_ESPECIE_FEMEA_REC_IDADE",
         .botaoOrigem = "SpeedButton2",
         .descricaoOrigem = "DESCRICAO_FEMEA_ORIGEM",
         .textoOrigem = "DBTextFemeaOrigem",
         .destino = "DBEditEspecieFemeaRebaixa",
         .campoDestino = "ID_ESPECIE_FEMEA",
         .botaoDestino = "bEspecieFemeaRebaixa",
         .descricaoDestino = "DESCRICAO_ESPECIE_FEMEA",
         .textoDestino = "DBTextEspecieFemea",
         .edMeses = &DBEdit3,
         .edOrigem = &DBEdit2,
         .edDestino = &DBEditEspecieFemeaRebaixa,
         .btOrigem = &SpeedButton2,
         .btDestino = &bEspecieFemeaRebaixa,
         .saidaOrigem = &TF_CarcacaPesagemConfigurar::DBEdit2Exit,
         .saidaDestino = &TF_CarcacaPesagemConfigurar::DBEditEspecieFemeaRebaixaExit},
        {.titulo = "Reclassificar Espécie Macho",
         .nomeGrupo = "GroupBoxMacho",
         .meses = "DBEdit5",
         .campoMeses = "MACHO_MESES_ACIMA",
         .origem = "DBEdit4",
         .campoOrigem = "ID_ESPECIE_MACHO_REC_IDADE",
         .botaoOrigem = "SpeedButton3",
         .descricaoOrigem = "DESCRICAO_MACHO_ORIGEM",
         .textoOrigem = "DBTextMachoOrigem",
         .destino = "DBEditEspecieMachoRebaixa",
         .campoDestino = "ID_ESPECIE_MACHO",
         .botaoDestino = "bEspecieMachoRebaixa",
         .descricaoDestino = "DESCRICAO_ESPECIE_MACHO",
         .textoDestino = "DBTextEspecieMacho",
         .edMeses = &DBEdit5,
         .edOrigem = &DBEdit4,
         .edDestino = &DBEditEspecieMachoRebaixa,
         .btOrigem = &SpeedButton3,
         .btDestino = &bEspecieMachoRebaixa,
         .saidaOrigem = &TF_CarcacaPesagemConfigurar::DBEdit4Exit,
         .saidaDestino = &TF_CarcacaPesagemConfigurar::DBEditEspecieMachoRebaixaExit},
    };
    // Each group stacks three rows: months, origin species, destination species.
    for (const Grupo &g : grupos) {
        auto *grupo = new QGroupBox(QString::fromUtf8(g.titulo), tbReclassificacao);
        grupo->setObjectName(QString::fromLatin1(g.nomeGrupo));
        auto *linhas = new QVBoxLayout(grupo);
        auto *a = new QHBoxLayout;
        a->addWidget(new QLabel(QStringLiteral("Animais com cronologia acima de "), grupo));
        *g.edMeses = meses(grupo, g.meses, g.campoMeses);
        a->addWidget(*g.edMeses);
        a->addWidget(new QLabel(QStringLiteral("meses"), grupo));
        a->addStretch(1);
        auto *b = new QHBoxLayout;
        auto *rotuloOrigem = new QLabel(QStringLiteral("Espécie Origem"), grupo);
        rotuloOrigem->setMinimumWidth(100);
        b->addWidget(rotuloOrigem);
        *g.edOrigem = codigo(grupo, b, g.origem, g.campoOrigem, *g.btOrigem, g.botaoOrigem, g.descricaoOrigem,
                             g.textoOrigem, g.saidaOrigem);
        auto *c = new QHBoxLayout;
        auto *rotuloDestino = new QLabel(QStringLiteral("Espécie Destino"), grupo);
        rotuloDestino->setMinimumWidth(100);
        c->addWidget(rotuloDestino);
        *g.edDestino = codigo(grupo, c, g.destino, g.campoDestino, *g.btDestino, g.botaoDestino,
                              g.descricaoDestino, g.textoDestino, g.saidaDestino);
        linhas->addLayout(a);
        linhas->addLayout(b);
        linhas->addLayout(c);
        caixa->addWidget(grupo);
    }
    caixa->addStretch(1);
    PageControl1->addTab(tbReclassificacao, QStringLiteral("Reclassificação"));

    // Same as the defaults tab's liga, but sql is a QString captured by value, fixed when the tab
    // is built.
    const auto liga = [this](QToolButton *botao, ui::DbEdit *edit, const QString &sql, const char *coluna,
                             Saida saida) {
        connect(botao, &QToolButton::clicked, this,
                ui::guarded([this, edit, sql, coluna = QString::fromLatin1(coluna), saida] {
                    Pesquisa(edit, sql, coluna, saida);
                }));
    };
    liga(bIdadeRebaixa, DBEditIdadeRebaixa, listaIdades(), "CODIGO_IDADE_REBAIXA",
         &TF_CarcacaPesagemConfigurar::DBEditIdadeRebaixaExit);
    // Both species lookups of the female group use listaEspecies(u'F'), and both of the male group
    // use listaEspecies(u'M').
    liga(SpeedButton2, DBEdit2, listaEspecies(u'F'), "ID_ESPECIE_FEMEA_REC_IDADE",
         &TF_CarcacaPesagemConfigurar::DBEdit2Exit);
    liga(bEspecieFemeaRebaixa, DBEditEspecieFemeaRebaixa, listaEspecies(u'F'), "ID_ESPECIE_FEMEA",
         &TF_CarcacaPesagemConfigurar::DBEditEspecieFemeaRebaixaExit);
    liga(SpeedButton3, DBEdit4, listaEspecies(u'M'), "ID_ESPECIE_MACHO_REC_IDADE",
         &TF_CarcacaPesagemConfigurar::DBEdit4Exit);
    liga(bEspecieMachoRebaixa, DBEditEspecieMachoRebaixa, listaEspecies(u'M'), "ID_ESPECIE_MACHO",
         &TF_CarcacaPesagemConfigurar::DBEditEspecieMachoRebaixaExit);
}

// --- handlers -----------------------------------------------------------------------------------

void TF_CarcacaPesagemConfigurar::FormShow()
{
    // The field list belongs to the layout row, so on each show it is closed and reopened with
    // that row's ID. Column visibility depends on the format read from the row, so it is set after
    // the query opens, and the view starts on the defaults tab.
    TF_DetailGrid5::FormShow();
    Q_ImportacaoCarcacaCampos->close();
    Q_ImportacaoCarcacaCampos->paramByName(param::IdImportacaoCarcaca)
        .setDouble(Q_ImportacaoCarcaca->fieldByName(campo::IdImportacaoCarcaca).asFloat());
    Q_ImportacaoCarcacaCampos->open();
    AtualizarColunasPosicao();
    PageControl1->setCurrentWidget(TabSheet1);
}

void TF_CarcacaPesagemConfigurar::FormClose(bool &CanClose)
{
    // A field row being edited is written before the window goes (a failure is reported and
    // does not keep the window open).
    ui::guard([this] {
        if (cxGrid1->isEditing())
            cxGrid1->setFocus(Qt::OtherFocusReason); // the open cell hands its text to the row
        // beforeInsert aborts, so Insert cannot really arise, but any pending state is posted,
        // which runs afterPost and writes the row to the database.
        const db::Query::State estado = Q_ImportacaoCarcacaCampos->state();
        if (estado == db::Query::State::Edit || estado == db::Query::State::Insert)
            Q_ImportacaoCarcacaCampos->post();
    });
    TF_DetailGrid5::FormClose(CanClose);
}

bool TF_CarcacaPesagemConfigurar::FormKeyPress(QKeyEvent *event)
{
    // F3 in a code edit clicks its lookup button (the edits' KeyDown handlers).
    if (event->key() == Qt::Key_F3 && event->modifiers() == Qt::NoModifier) {
        // Only edits that novaEdicao registered with a button are in the map; for any other
        // focused widget no button is found and the key goes to the base handler.
        if (QToolButton *botao = m_botaoDaEdicao.value(focusWidget())) {
            botao->click();
            return true;
        }
    }
    return TF_DetailGrid5::FormKeyPress(event);
}

void TF_CarcacaPesagemConfigurar::cxDBRadioGroup1Click()
{
    AtualizarColunasPosicao();
}

// Example: CSV selected gives index 1, so column 2 shows and 3 and 4 hide; fixed width gives 0,
// the reverse. Any other index hides all three position columns.
void TF_CarcacaPesagemConfigurar::AtualizarColunasPosicao()
{
    const int indice = cxDBRadioGroup1->itemIndex();
    cxGrid1->setColumnVisible(2, indice == 1);
    cxGrid1->setColumnVisible(3, indice == 0);
    cxGrid1->setColumnVisible(4, indice == 0);
}

void TF_CarcacaPesagemConfigurar::Q_ImportacaoCarcacaCamposAfterPost()
{
    // Each posted field row goes to the database at once. The cache is cleared whether the
    // write worked or not, so a refused change is never written later with another row.
    try {
        Q_ImportacaoCarcacaCampos->applyUpdates();
    } catch (...) {
        Q_ImportacaoCarcacaCampos->commitUpdates();
        throw;
    }
    Q_ImportacaoCarcacaCampos->commitUpdates();
}

// Lists the active addresses of the session's company in active chambers of type C or S, ordered
// by the chamber's sequencia_armazenagem, with columns Código and Descrição. With verificando
// false only that text is returned, for the lookup. With verificando true the same list is wrapped
// by kEnderecoDaLista and filtered by idEndereco, so a typed code passes only if the lookup would
// offer it; the result is its description, or an empty string when the code is not in the list.
QString TF_CarcacaPesagemConfigurar::EnderecoPadraoSql(bool verificando, double idEndereco) const
{
    // The company is the session's, a whole number, written as a quoted literal.
    const QString sql = textoComNomes(QStringLiteral(R"(
SELECT E.ID_ENDERECO_ALMOXARIFADO "Código", E.DESCRICAO "Descrição"
  FROM {tabela::EnderecoAlmoxarifado} E, {tabela::Almoxarifado} A, {tabela::Camara} CAMARA
 WHERE E.CODIGO_ALMOXARIFADO = A.CODIGO_ALMOXARIFADO
   AND E.ID_CAMARA = CAMARA.ID_CAMARA
   AND CAMARA.TIPO_CAMARA IN('C','S')
   AND A.CODIGO_EMPRESA = '%1'
   AND E.ATIVO = 1
   AND CAMARA.ATIVO = 1
 ORDER BY camara.sequencia_armazenagem
)")
                                          .arg(common::EmpresaAtual()));
    if (!verificando)
        return sql;
    db::TempQuery q(kDataBase);
    q->sql() = comNomes(QString::fromUtf16(kEnderecoDaLista).arg(sql));
    q->paramByName(kParamEndereco).setDouble(idEndereco);
    q->open();
    return q->isEmpty() ? QString() : q->field(0).asString();
}

// Runs a lookup for one code edit, focusing the edit first. A null result means the lookup was
// cancelled. Otherwise the chosen value is written to the bound column and the edit's exit check
// runs at once, because the code was set on the row rather than typed; a check that throws
// db::Abort ends the click there.
void TF_CarcacaPesagemConfigurar::Pesquisa(ui::DbEdit *edit, const QString &sql, const QString &coluna,
                                           void (TF_CarcacaPesagemConfigurar::*saida)())
{
    edit->setFocus(Qt::OtherFocusReason);
    const QVariant valor =
        framework::PesquisaCompartilhada()->Open(sql, 1, 2, 1, framework::pgWordSearch, QString());
    if (valor.isNull())
        return; // cancelled: nothing changes and nothing is checked
    Escreve(coluna, valor);
    (this->*saida)();
}

// --- exit handlers ------------------------------------------------------------------------------

void TF_CarcacaPesagemConfigurar::Escreve(const QString &campo, const QVariant &valor)
{
    // Writes a layout column, putting the row into edit state only from Browse; in Edit or Insert
    // it writes straight away. Nothing is posted here, so the write stays pending with the rest of
    // the form's changes.
    if (Q_ImportacaoCarcaca->state() == db::Query::State::Browse)
        Q_ImportacaoCarcaca->edit();
    Q_ImportacaoCarcaca->fieldByName(campo).setValue(valor);
}

// A code of 0 counts as no code: every check then clears its description instead of looking
// anything up.
bool TF_CarcacaPesagemConfigurar::zero(const QString &campo) const
{
    return Q_ImportacaoCarcaca->fieldByName(campo).asFloat() == 0;
}

// Used after a refused check, to put the user back on the edit that was checked.
void TF_CarcacaPesagemConfigurar::devolveFoco(QWidget *edit)
{
    if (podeReceberFoco(edit))
        edit->setFocus(Qt::OtherFocusReason);
}

// Exit check for codes read with common::BuscaCampo: tabela, campo and chave name the table, its
// description column and its key column. Whatever BuscaCampo returns is written into the
// description column; unlike VerificaEspecie, nothing is refused here.
void TF_CarcacaPesagemConfigurar::MostraDescricao(const QString &coluna, const QString &descricao,
                                                  const QString &tabela, const QString &campo,
                                                  const QString &chave)
{
    if (zero(coluna)) {
        Escreve(descricao, QVariant());
        return;
    }
    Escreve(descricao, common::BuscaCampo(tabela, campo, chave, QString(),
                                          Q_ImportacaoCarcaca->fieldByName(coluna).asFloat()));
}

// Exit check for a species code. The code must exist and have an ATIVO other than 0; otherwise a
// message is shown, the description is cleared, the focus returns to the edit and db::Abort stops
// the action that ran the check. The code itself stays in the field. Example: a found code with
// ATIVO 0 shows its description inside the refusal message, while one with ATIVO 1 just fills the
// description.
void TF_CarcacaPesagemConfigurar::VerificaEspecie(ui::DbEdit *edit, const QString &coluna,
                                                  const QString &descricao)
{
    if (zero(coluna)) {
        Escreve(descricao, QVariant());
        return;
    }
    db::TempQuery q(kDataBase);
    q->sql() = consultas::especie();
    q->paramByName(param::IdEspecieGado).setDouble(Q_ImportacaoCarcaca->fieldByName(coluna).asFloat());
    q->open();
    // An empty text after both tests means the code is accepted.
    QString recusa;
    if (q->isEmpty())
        recusa = QStringLiteral("Atenção! Gênero não Localizado!");
    else if (q->fieldByName(campo::Ativo).asFloat() == 0)
        recusa = QStringLiteral("Atenção! Este gênero ") + q->fieldByName(campo::Descricao).asString() +
                 QStringLiteral(" está inativado no sistema!");
    if (recusa.isEmpty()) {
        Escreve(descricao, q->fieldByName(campo::Descricao).value());
        return;
    }
    informa(recusa, this);
    Escreve(descricao, QVariant());
    devolveFoco(edit);
    throw db::Abort();
}

// Exit check for an age code. The edit holds the code, but the row also keeps the age's ID in
// column `id`, so both the description and the ID are written from the lookup. Both are cleared
// when the code is 0 or not found, and a missing code is refused like an unknown species: message,
// focus back, db::Abort.
void TF_CarcacaPesagemConfigurar::VerificaIdade(ui::DbEdit *edit, const QString &coluna,
                                                const QString &descricao, const QString &id)
{
    if (zero(coluna)) {
        Escreve(descricao, QVariant());
        Escreve(id, QVariant());
        return;
    }
    db::TempQuery q(kDataBase);
    q->sql() = consultas::idadePorCodigo();
    q->paramByName(param::CodigoIdade).setDouble(Q_ImportacaoCarcaca->fieldByName(coluna).asFloat());
    q->open();
    if (q->isEmpty()) {
        informa(QStringLiteral("Atenção! Idade não localizada no sistema!"), this);
        Escreve(descricao, QVariant());
        Escreve(id, QVariant());
        devolveFoco(edit);
        throw db::Abort();
    }
    Escreve(descricao, q->fieldByName(campo::Descricao).value());
    Escreve(id, q->fieldByName(campo::IdIdade).value());
}

void TF_CarcacaPesagemConfigurar::DBEditGeneroExit()
{
    // Gênero on the defaults tab is a species code, checked like the species of the
    // reclassification groups.
    VerificaEspecie(DBEditGenero, QStringLiteral("ID_ESPECIE_PADRAO"), QStringLiteral("DESCRICAO_ESPECIE"));
}

void TF_CarcacaPesagemConfigurar::DBEdit2Exit()
{
    VerificaEspecie(DBEdit2, QStringLiteral("ID_ESPECIE_FEMEA_REC_IDADE"),
                    QStringLiteral("DESCRICAO_FEMEA_ORIGEM"));
}

void TF_CarcacaPesagemConfigurar::DBEdit4Exit()
{
    VerificaEspecie(DBEdit4, QStringLiteral("ID_ESPECIE_MACHO_REC_IDADE"),
                    QStringLiteral("DESCRICAO_MACHO_ORIGEM"));
}

void TF_CarcacaPesagemConfigurar::DBEditEspecieFemeaRebaixaExit()
{
    VerificaEspecie(DBEditEspecieFemeaRebaixa, QStringLiteral("ID_ESPECIE_FEMEA"),
                    QStringLiteral("DESCRICAO_ESPECIE_FEMEA"));
}

void TF_CarcacaPesagemConfigurar::DBEditEspecieMachoRebaixaExit()
{
    VerificaEspecie(DBEditEspecieMachoRebaixa, QStringLiteral("ID_ESPECIE_MACHO"),
                    QStringLiteral("DESCRICAO_ESPECIE_MACHO"));
}

void TF_CarcacaPesagemConfigurar::DBEditIdadeExit()
{
    // The default age keeps its ID in ID_IDADE_PADRAO.
    VerificaIdade(DBEditIdade, QStringLiteral("CODIGO_IDADE"), QStringLiteral("DESCRICAO_IDADE"),
                  QStringLiteral("ID_IDADE_PADRAO"));
}

void TF_CarcacaPesagemConfigurar::DBEditIdadeRebaixaExit()
{
    // The reclassification age keeps its ID in ID_IDADE.
    VerificaIdade(DBEditIdadeRebaixa, QStringLiteral("CODIGO_IDADE_REBAIXA"),
                  QStringLiteral("DESCRICAO_IDADE_REBAIXA"), QStringLiteral("ID_IDADE"));
}

void TF_CarcacaPesagemConfigurar::DBEditDestinoExit()
{
    // Destino's description comes from tabela::TipificacaoGado by ID_TIPIFICACAO_GADO; an unknown
    // code is not refused.
    MostraDescricao(QStringLiteral("ID_TIPIFICACAO_GADO_PADRAO"), QStringLiteral("DESCRICAO_DESTINO"),
                    tabela::TipificacaoGado, QStringLiteral("Descricao"),
                    QStringLiteral("ID_TIPIFICACAO_GADO"));
}

void TF_CarcacaPesagemConfigurar::DBEditQualidadeExit()
{
    MostraDescricao(QStringLiteral("ID_QUALIDADE_PADRAO"), QStringLiteral("DESCRICAO_QUALIDADE"),
                    tabela::QualidadeCarcaca, QStringLiteral("Descricao"),
                    QStringLiteral("ID_QUALIDADE_CARCACA"));
}

void TF_CarcacaPesagemConfigurar::DBEditFornecedorExit()
{
    // The key column and the bound column share the name CODIGO_FORNECEDOR; the description is the
    // supplier's RAZAO_SOCIAL.
    MostraDescricao(QStringLiteral("CODIGO_FORNECEDOR"), QStringLiteral("RAZAO_SOCIAL_FORNECEDOR"),
                    tabela::Fornecedor, QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("CODIGO_FORNECEDOR"));
}

// Looks up the carcass typification like MostraDescricao, but a null result is treated as unknown
// and reported instead of being written.
void TF_CarcacaPesagemConfigurar::DBEditTipificacaoExit()
{
    const QString coluna = QStringLiteral("ID_TIPIFICACAO_CARCACA_PADRAO");
    if (zero(coluna)) {
        Escreve(QStringLiteral("DESCRICAO_TIPIFICACAO"), QVariant());
        return;
    }
    const QVariant descricao = common::BuscaCampo(tabela::TipificacaoCarcaca, QStringLiteral("Descricao"),
                                                  QStringLiteral("ID_TIPIFICACAO_CARCACA"), QString(),
                                                  Q_ImportacaoCarcaca->fieldByName(coluna).asFloat());
    if (descricao.isNull()) {
        // Reported and kept: the value and the previous description stay, and the action goes on.
        informa(QStringLiteral("Tipificação Inválida!"), this);
        devolveFoco(DBEditTipificacao);
        return;
    }
    Escreve(QStringLiteral("DESCRICAO_TIPIFICACAO"), descricao);
}

// Checks the default address against the same list the lookup offers, through EnderecoPadraoSql
// with verificando true. A code of 0 clears both the code and its description. An unknown code is
// reported and cleared, its description set to a dash, and no db::Abort is thrown, so the action
// that ran the check goes on.
void TF_CarcacaPesagemConfigurar::DBEditEnderecoExit()
{
    const QString coluna = QStringLiteral("ID_ENDERECO_PADRAO");
    if (zero(coluna)) {
        Escreve(coluna, QVariant());
        Escreve(QStringLiteral("DESCRICAO_ENDERECO"), QVariant());
        return;
    }
    const QString descricao = EnderecoPadraoSql(true, Q_ImportacaoCarcaca->fieldByName(coluna).asFloat());
    if (descricao.isEmpty()) {
        informa(QStringLiteral("Endereço Inválido!"), this);
        devolveFoco(DBEditEndereco);
        Escreve(coluna, QVariant());
        Escreve(QStringLiteral("DESCRICAO_ENDERECO"), QStringLiteral("-"));
        return;
    }
    Escreve(QStringLiteral("DESCRICAO_ENDERECO"), descricao);
}

} // namespace pesagem::weighing
