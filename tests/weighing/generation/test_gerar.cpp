// The generation window, opened from the weighing window and worked with the keyboard: its
// controls, the exit handlers of its codes, the lookups, the refusals of Ok and the run.
#include "framework/C_NumEdit.h"
#include "platform/db/Format.h"
#include "platform/db/Query.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/DbText.h"
#include "platform/ui/Modal.h"
#include "tests/support/Operator.h"
#include "tests/weighing/generation/GeracaoFixture.h"
#include "weighing/generation/U_CarcacaPesagemGerar.h"
#include "weighing/lot/TravaLote.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>

using namespace pesagem;
using framework::TNumEdit;
using weighing::TF_CarcacaPesagemGerar;

namespace {

// Drives the generation window from the weighing window, through the keyboard and buttons as the
// operator would, and reads back rows, times and dialogs.
class GerarTest : public test::GeracaoFixture {
protected:
    using Acao = std::function<void(QWidget &janela)>;

    /// Clicks "&Gerar Carcaças" on the weighing window; `acao` works the generation window
    /// (shown and active) and the window is closed afterwards. Lookups opened meanwhile are
    /// answered by m_naPesquisa. Returns whether the window opened.
    bool gerar(const Acao &acao)
    {
        // Every modal window shown during the click reaches this runner. Lookup windows go to
        // m_naPesquisa. Anything else must be the generation window, which is worked by acao and
        // then closed so the click returns.
        bool abriu = false;
        ui::ScopedModalRunner runner([&](QWidget *w) {
            if (auto *pesquisa = qobject_cast<framework::TF_PesquisaGlobal5 *>(w)) {
                ASSERT_TRUE(m_naPesquisa) << "unexpected lookup";
                m_naPesquisa(*pesquisa);
                return;
            }
            ASSERT_NE(qobject_cast<TF_CarcacaPesagemGerar *>(w), nullptr);
            abriu = true;
            ASSERT_TRUE(test::showActive(w));
            acao(*w);
            w->close();
        });
        // The click blocks until the modal windows close. abriu stays false when the weighing
        // window refuses to open the generation window, for example with no lot selected.
        botao(*m_pesagem, "bGerarCarcacas")->click();
        return abriu;
    }

    static QToolButton *botao(QWidget &janela, const char *nome)
    {
        // A missing button is reported as a test failure. nullptr is still returned.
        auto *b = janela.findChild<QToolButton *>(QString::fromLatin1(nome));
        EXPECT_NE(b, nullptr) << nome;
        return b;
    }
    static TNumEdit *edit(QWidget &janela, const char *nome)
    {
        auto *e = janela.findChild<TNumEdit *>(QString::fromLatin1(nome));
        EXPECT_NE(e, nullptr) << nome;
        return e;
    }
    static QString rotulo(QWidget &janela, const char *nome)
    {
        auto *l = janela.findChild<QLabel *>(QString::fromLatin1(nome));
        EXPECT_NE(l, nullptr) << nome;
        // A missing label is reported as a failure and reads as an empty string.
        return l ? l->text() : QString();
    }
    /// Types `texto` into the edit `nome` and leaves it with Tab, as the operator does.
    static void digita(QWidget &janela, const char *nome, const QString &texto)
    {
        TNumEdit *e = edit(janela, nome);
        // Focus is set and events processed before typing. Otherwise the keys and the Tab could
        // reach another widget, and the exit handler would not run for this edit.
        e->setFocus();
        QApplication::processEvents();
        e->clear();
        QTest::keyClicks(e, texto);
        // Leaving with Tab fires the edit's exit handler. The processEvents after it lets the
        // handler's lookups and dialogs finish before the caller checks anything.
        QTest::keyClick(e, Qt::Key_Tab);
        QApplication::processEvents();
    }
    /// Every code of a complete run of `cabecas` head: BOI, destinations 1 and 2, typing 1,
    /// quality 1, addresses `a` and `b` (empty: not typed).
    static void preenche(QWidget &j, const QString &cabecas, const QString &a = QStringLiteral("1301"),
                         const QString &b = QStringLiteral("7"))
    {
        digita(j, "NumEdit2", QStringLiteral("1"));
        digita(j, "NumEdit3", cabecas);
        digita(j, "NumEdit4", QStringLiteral("1"));
        // The side-B typing is typed only when its edit is visible. For a company without per-side
        // values it stays hidden, and typing into it would not be what an operator can do.
        if (j.findChild<QWidget *>(QStringLiteral("edtTipificacaoB"))->isVisible())
            digita(j, "edtTipificacaoB", QStringLiteral("2"));
        digita(j, "NumEdit6", QStringLiteral("1"));
        digita(j, "NumEdit5", QStringLiteral("1"));
        if (!a.isEmpty())
            digita(j, "NumEdit7", a);
        if (!b.isEmpty())
            digita(j, "edtEnderecoB", b);
    }
    int linhas(double lote) const
    {
        return conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = %1")
                         .arg(lote));
    }
    QString horarios(double lote) const
    {
        // Raw timestamps joined with '/'. Only compared before and after a click, never against a
        // fixed text.
        return valor(QStringLiteral("select concat(data_inicio, '/', data_fim) from novra_pec.lote_abate "
                                    "where id_lote_abate = %1")
                         .arg(lote))
            .toString();
    }

    // Answers a lookup window opened by F3. Left empty, any lookup fails the test as unexpected.
    std::function<void(framework::TF_PesquisaGlobal5 &)> m_naPesquisa;
};

TEST_F(GerarTest, OpensOnlyWithALotAndShowsTheLotsHeaderAndEveryControl)
{
    // Lot 0 means no lot is selected. The weighing window only warns and never opens the
    // generation window.
    abrePesagem(0);
    EXPECT_FALSE(gerar([](QWidget &) {}));
    EXPECT_EQ(textos(), QStringList{QStringLiteral("Atenção! Lote não selecionado!")});
    EXPECT_EQ(ui::DialogSeam::records().at(0).kind, ui::MsgKind::Warning);

    abrePesagem(2);
    EXPECT_TRUE(gerar([&](QWidget &j) {
        EXPECT_EQ(j.windowTitle(), QStringLiteral("Carcaça Pesagem - Gerar"));
        EXPECT_NE(qobject_cast<framework::TF_Single_Form5 *>(&j), nullptr);
        for (const char *nome :
             {"SpeedButton6", "SpeedButton2", "SpeedButton4", "btnTipificacaoB", "b_Tipificacao",
              "SpeedButton5", "bOcorrencia", "b_Enderecamento", "btnEnderecoB", "B_Sair"})
            botao(j, nome);
        // Every code edit takes whole numbers without a thousands separator.
        for (const char *nome : {"NumEdit2", "NumEdit3", "NumEdit4", "edtTipificacaoB", "NumEdit6",
                                 "NumEdit5", "NumEdtOcorrencia", "NumEdit7", "edtEnderecoB"}) {
            TNumEdit *e = edit(j, nome);
            EXPECT_EQ(e->decimals(), 0) << nome;
            EXPECT_FALSE(e->showSeparator()) << nome;
        }
        // Description labels start as "-" until a code is typed.
        for (const char *nome : {"Label8", "Label10", "lblTipificacaoB", "Label17", "Label11",
                                 "lblOcorrencia", "Label19", "txtEnderecoB"})
            EXPECT_EQ(rotulo(j, nome), QStringLiteral("-")) << nome;
        EXPECT_EQ(botao(j, "SpeedButton6")->text(), QStringLiteral("&Ok"));
        EXPECT_EQ(botao(j, "SpeedButton6")->toolTip(), QStringLiteral("Fechar a tela"));
        EXPECT_TRUE(botao(j, "SpeedButton6")->isEnabled());
        // Company 1 gives the two sides their own destination and address.
        EXPECT_EQ(rotulo(j, "Label6"), QStringLiteral("Destino A"));
        EXPECT_EQ(rotulo(j, "lblEnderecoA"), QStringLiteral("Endereço Banda A"));
        EXPECT_EQ(rotulo(j, "lblEnderecoB"), QStringLiteral("Endereço Banda B"));
        EXPECT_TRUE(j.findChild<QFrame *>(QStringLiteral("pnlTipificacao"))->isVisible());
        EXPECT_TRUE(edit(j, "edtEnderecoB")->isVisible());
        auto texto = [&](const char *nome) {
            return j.findChild<ui::DbText *>(QString::fromLatin1(nome))->text();
        };
        // The header shows today's date from the server, formatted as the application formats
        // dates.
        EXPECT_EQ(texto("DBText1"), fmt::dateToStr(valor(QStringLiteral("select current_date")).toDate()));
        EXPECT_EQ(texto("DBText2"), QStringLiteral("2"));
        EXPECT_EQ(texto("DBText3"), QStringLiteral("2 - JOÃO CARLOS DA SILVA"));
        EXPECT_DOUBLE_EQ(static_cast<TF_CarcacaPesagemGerar &>(j).pesoClasse(), 0.01);
    }));
}

TEST_F(GerarTest, ACompanyWithoutPerSideValuesHidesTheSideBFields)
{
    // Makes company 2 the session's company before the weighing window opens on its lot 9.
    exec(QStringLiteral("call novra.pkg_novra_set_empresa(2)"));
    abrePesagem(9);
    ASSERT_TRUE(gerar([&](QWidget &j) {
        EXPECT_EQ(rotulo(j, "Label6"), QStringLiteral("Destino"));
        EXPECT_EQ(rotulo(j, "lblEnderecoA"), QStringLiteral("Endereço"));
        for (const char *nome :
             {"lblEnderecoB", "txtEnderecoB", "edtEnderecoB", "btnEnderecoB", "pnlTipificacao"})
            EXPECT_FALSE(j.findChild<QWidget *>(QString::fromLatin1(nome))->isVisible()) << nome;
        // Typing the head count must not bring back the side-B typing panel for this company.
        digita(j, "NumEdit3", QStringLiteral("1"));
        EXPECT_FALSE(j.findChild<QWidget *>(QStringLiteral("pnlTipificacao"))->isVisible());
    }));
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(GerarTest, ARunTypedAtTheKeyboardThroughTheRealModalLoop)
{
    weighing::TF_CarcacaPesagem &pesagem = abrePesagem(2);
    QString falha;
    int tentativas = 0;
    // Works the window once it is the modal one (the window processes pending events while it
    // is being built, before it is shown).
    std::function<void()> trabalha = [&] {
        auto *j = qobject_cast<TF_CarcacaPesagemGerar *>(QApplication::activeModalWidget());
        if (!j) {
            if (++tentativas < 500)
                QTimer::singleShot(10, trabalha);
            else
                falha = QStringLiteral("the generation window never became the modal window");
            return;
        }
        j->activateWindow();
        if (!QTest::qWaitForWindowActive(j)) {
            falha = QStringLiteral("the generation window did not become active");
            j->close();
            return;
        }
        preenche(*j, QStringLiteral("3"));
        EXPECT_EQ(rotulo(*j, "Label8"), QStringLiteral("BOI"));
        EXPECT_EQ(rotulo(*j, "Label10"), QStringLiteral("MERCADO INTERNO"));
        EXPECT_EQ(rotulo(*j, "lblTipificacaoB"), QStringLiteral("EXPORTAÇÃO"));
        EXPECT_EQ(rotulo(*j, "Label17"), QStringLiteral("CONVEXA"));
        EXPECT_EQ(rotulo(*j, "Label11"), QStringLiteral("PRIMEIRA"));
        EXPECT_EQ(rotulo(*j, "Label19"), QStringLiteral("C01-TRILHO C"));
        EXPECT_EQ(rotulo(*j, "txtEnderecoB"), QStringLiteral("C02-TRILHO"));
        EXPECT_TRUE(botao(*j, "SpeedButton6")->isEnabled());
        // Ok generates and leaves the window open with its values. The weighing window is
        // refreshed right away.
        botao(*j, "SpeedButton6")->click();
        EXPECT_EQ(linhas(2), 3);
        EXPECT_EQ(pesagem.linhas().recordCount(), 3) << "the weighing window was refreshed";
        // The values stay: Ok again generates as many more.
        botao(*j, "SpeedButton6")->click();
        EXPECT_EQ(linhas(2), 6);
        // Escape closes the window, which ends the modal loop so the blocked click returns.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : j, Qt::Key_Escape);
    };
    // Queued before the click so it fires inside the modal loop the click starts.
    QTimer::singleShot(0, trabalha);
    botao(pesagem, "bGerarCarcacas")->click();
    EXPECT_TRUE(falha.isEmpty()) << falha.toStdString();
    // The window must be gone from the weighing window's children once closed.
    EXPECT_EQ(pesagem.findChild<TF_CarcacaPesagemGerar *>(), nullptr) << "released when it closed";
    EXPECT_EQ(pesagem.linhas().recordCount(), 6);
    EXPECT_EQ(valor(QStringLiteral("select string_agg(carcaca1 || '/' || carcaca2, ' ' order by carcaca1) "
                                   "from novra_pec.carcaca_pesagem where id_lote_abate = 2"))
                  .toString(),
              QStringLiteral("1/2 3/4 5/6 7/8 9/10 11/12"));
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(GerarTest, ARunShowsItsProgressAndCancelStopsItBetweenRowsKeepingThoseMade)
{
    // 1000 positions on both addresses, so a run of 60 head never hits the addresses' own limit.
    exec(QStringLiteral("update novra_mat.endereco_almoxarifado set numero_posicoes = 1000"
                        " where id_endereco_almoxarifado in (7, 1301)"));
    weighing::TF_CarcacaPesagem &pesagem = abrePesagem(2);
    // While the run goes: the progress window, its bar over the run, Cancelar clicked once three
    // rows are made.
    int maximo = 0;
    bool comCancelar = false;
    bool clicou = false;
    // Polls every 2 ms while Ok runs. The run keeps processing events, so the timer fires between
    // rows and can find the progress window.
    QTimer vigia;
    vigia.setInterval(2);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String("pnlAguarde") || !w->isVisible())
                continue;
            auto *barra = w->findChild<QProgressBar *>(QStringLiteral("pbAguarde"));
            auto *cancelar = w->findChild<QPushButton *>(QStringLiteral("bCancelar"));
            ASSERT_NE(barra, nullptr);
            maximo = std::max(maximo, barra->maximum());
            comCancelar = comCancelar || cancelar;
            // Cancelar is clicked only once, after at least 3 rows, leaving a run stopped partway.
            if (cancelar && !clicou && barra->value() >= 3) {
                clicou = true;
                QTest::mouseClick(cancelar, Qt::LeftButton);
            }
        }
    });
    ASSERT_TRUE(gerar([&](QWidget &j) {
        preenche(j, QStringLiteral("60"));
        vigia.start();
        botao(j, "SpeedButton6")->click();
        vigia.stop();
    }));
    EXPECT_EQ(maximo, 60) << "the bar runs over the animals of the run";
    EXPECT_TRUE(comCancelar);
    ASSERT_TRUE(clicou);
    const int feitas = linhas(2);
    EXPECT_GE(feitas, 3);
    EXPECT_LT(feitas, 60) << "the run stopped";
    EXPECT_EQ(pesagem.linhas().recordCount(), feitas) << "the weighing window shows the rows made";
    // The highest side-B number equals twice the rows made (4 rows → 8). This only holds if every
    // row kept both numbers and the numbering started at 1/2 without a gap.
    EXPECT_EQ(
        valor(QStringLiteral("select max(carcaca2) from novra_pec.carcaca_pesagem where id_lote_abate = 2"))
            .toInt(),
        2 * feitas)
        << "whole rows, numbered without a gap";
    EXPECT_EQ(conta(QStringLiteral(
                  "select count(*) from novra_pec.registro_abate r"
                  "  join novra_pec.carcaca_pesagem c on c.id_carcaca_pesagem = r.id_carcaca_pesagem"
                  " where c.id_lote_abate = 2 and r.data_pesagem_banda_a is not null")),
              feitas)
        << "each row made has its slaughter record updated";
    // The only dialog is the interruption notice, with the rows made out of 60.
    EXPECT_EQ(
        textos(),
        QStringList{QStringLiteral("Geração interrompida pelo operador: %1 de 60 carcaças foram geradas.")
                        .arg(feitas)});
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
    bool aberta = false;
    for (QWidget *w : QApplication::topLevelWidgets())
        aberta = aberta || (w->objectName() == QLatin1String("pnlAguarde") && w->isVisible());
    EXPECT_FALSE(aberta) << "the progress window closed with the run";
}

TEST_F(GerarTest, EachCodeIsCheckedWhenItsFieldIsLeft)
{
    abrePesagem(2);
    ASSERT_TRUE(gerar([&](QWidget &j) {
        struct Caso {
            const char *edit;
            QString codigo;
            // focoVolta: true when the refused code sends focus back to its own edit instead of on
            // with the Tab.
            QString mensagem; // information dialog, empty: none
            const char *rotulo;
            QString descricao;
            bool focoVolta;
        };
        // Case meanings. An inactive species names itself in the warning. An unknown one (99)
        // leaves the name empty, hence the double space. Code 0 clears a label either to empty or
        // to "-", depending on the field. An invalid address also resets its label to "-".
        const QList<Caso> casos{
            {"NumEdit2",
             QStringLiteral("5"),
             QStringLiteral("Atenção! Este gênero GARROTE está inativado no sistema!"),
             "Label8",
             {},
             true},
            {"NumEdit2",
             QStringLiteral("99"),
             QStringLiteral("Atenção! Este gênero  está inativado no sistema!"),
             "Label8",
             {},
             true},
            {"NumEdit2", QStringLiteral("2"), {}, "Label8", QStringLiteral("VACA"), false},
            {"NumEdit2", QStringLiteral("0"), {}, "Label8", {}, false},
            {"NumEdit4", QStringLiteral("9"), {}, "Label10", {}, false},
            {"NumEdit4", QStringLiteral("5"), {}, "Label10", QStringLiteral("CONDENADO"), false},
            {"edtTipificacaoB",
             QStringLiteral("3"),
             {},
             "lblTipificacaoB",
             QStringLiteral("MORTO EM TRANSPORTE"),
             false},
            {"NumEdit5", QStringLiteral("3"), {}, "Label11", QStringLiteral("TERCEIRA"), false},
            {"NumEdit5", QStringLiteral("0"), {}, "Label11", QStringLiteral("-"), false},
            {"NumEdit6", QStringLiteral("9"), QStringLiteral("Tipificação Inválida!"), "Label17", {}, true},
            {"NumEdit6", QStringLiteral("3"), {}, "Label17", QStringLiteral("RETILÍNEA"), false},
            {"NumEdtOcorrencia",
             QStringLiteral("9"),
             QStringLiteral("Ocorrência Inválida!"),
             "lblOcorrencia",
             {},
             true},
            {"NumEdtOcorrencia", QStringLiteral("2"), {}, "lblOcorrencia", QStringLiteral("ABSCESSO"), false},
            {"NumEdtOcorrencia", QStringLiteral("0"), {}, "lblOcorrencia", QStringLiteral("-"), false},
            {"NumEdit7", QStringLiteral("8"), QStringLiteral("Endereço Inválido!"), "Label19",
             QStringLiteral("-"), true},
            {"NumEdit7", QStringLiteral("2"), {}, "Label19", QStringLiteral("C01-002"), false},
            {"NumEdit7", QStringLiteral("0"), {}, "Label19", QStringLiteral("-"), false},
            {"edtEnderecoB", QStringLiteral("11"), QStringLiteral("Endereço Inválido!"), "txtEnderecoB",
             QStringLiteral("-"), true},
            {"edtEnderecoB", QStringLiteral("6"), {}, "txtEnderecoB", QStringLiteral("C02-001"), false},
        };
        for (const Caso &c : casos) {
            // Dialogs are cleared per case, so each case sees only its own messages.
            ui::DialogSeam::clear();
            digita(j, c.edit, c.codigo);
            const QStringList esperadas = c.mensagem.isEmpty() ? QStringList() : QStringList{c.mensagem};
            EXPECT_EQ(textos(), esperadas) << c.edit << " " << c.codigo.toStdString();
            if (!esperadas.isEmpty()) {
                EXPECT_EQ(ui::DialogSeam::records().at(0).kind, ui::MsgKind::Information) << c.edit;
            }
            EXPECT_EQ(rotulo(j, c.rotulo), c.descricao) << c.edit << " " << c.codigo.toStdString();
            EXPECT_EQ(QApplication::focusWidget() == edit(j, c.edit), c.focoVolta)
                << c.edit << " " << c.codigo.toStdString();
        }
        // A refused address is cleared.
        digita(j, "NumEdit7", QStringLiteral("8"));
        EXPECT_EQ(edit(j, "NumEdit7")->text(), QString());
        EXPECT_EQ(edit(j, "NumEdit7")->value(), 0);
    }));
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(GerarTest, OkIsEnabledOnlyWithEveryCodeOfTheRun)
{
    abrePesagem(2);
    ASSERT_TRUE(gerar([&](QWidget &j) {
        QToolButton *ok = botao(j, "SpeedButton6");
        digita(j, "NumEdit2", QStringLiteral("1"));
        // Leaving the species edit does not recompute Ok. The button keeps the state it had when
        // the window opened.
        EXPECT_TRUE(ok->isEnabled()) << "the species check does not look at the button";
        digita(j, "NumEdit3", QStringLiteral("2"));
        // Once the head count is typed, Ok stays off until destination, typing and quality are all
        // given, and goes off again when the head count is 0.
        EXPECT_FALSE(ok->isEnabled());
        digita(j, "NumEdit4", QStringLiteral("1"));
        digita(j, "NumEdit6", QStringLiteral("1"));
        EXPECT_FALSE(ok->isEnabled());
        digita(j, "NumEdit5", QStringLiteral("1"));
        EXPECT_TRUE(ok->isEnabled());
        digita(j, "NumEdit3", QStringLiteral("0"));
        EXPECT_FALSE(ok->isEnabled());
    }));
}

TEST_F(GerarTest, WithoutAScaleStationTheWindowStopsSilently)
{
    // With no scale-station row, leaving the head count warns and stops.
    exec(QStringLiteral("delete from novra_pcp.parametro_balanca"));
    abrePesagem(2);
    const QString antes = horarios(2);
    ASSERT_TRUE(gerar([&](QWidget &j) {
        digita(j, "NumEdit3", QStringLiteral("2"));
        ASSERT_EQ(ui::DialogSeam::records().size(), 1);
        const ui::DialogRecord caixa = ui::DialogSeam::records().at(0);
        EXPECT_EQ(caixa.title, QStringLiteral("Atenção"));
        EXPECT_EQ(caixa.kind, ui::MsgKind::Warning);
        EXPECT_EQ(caixa.text,
                  QStringLiteral("Atenção!\rEstação de Trabalho não cadastrada. \n\rRealize o cadastro da "
                                 "Estação antes de prosseguir!"));
        // The handler stops before reaching the button update, so Ok keeps its earlier state.
        EXPECT_TRUE(botao(j, "SpeedButton6")->isEnabled()) << "stopped before the button";
        ui::DialogSeam::clear();
        preenche(j, QStringLiteral("2"));
        ui::DialogSeam::clear();
        // Ok also stops at the missing station: one message, no rows, and the lot's times
        // unchanged.
        botao(j, "SpeedButton6")->click();
        EXPECT_EQ(textos().size(), 1);
    }));
    EXPECT_EQ(linhas(2), 0);
    EXPECT_EQ(horarios(2), antes);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(GerarTest, LeavingAnAddressWithoutASlaughterDate)
{
    weighing::TF_CarcacaPesagem &pesagem = abrePesagem(2);
    // Clears the slaughter date on the weighing window. Leaving an address then needs it.
    pesagem.findChild<ui::DateEdit *>(QStringLiteral("AdrockDateTimeEdit1"))->clear();
    ASSERT_TRUE(gerar([&](QWidget &j) {
        digita(j, "NumEdit7", QStringLiteral("1301"));
        // Two dialogs in order: the missing date, then the address refused because of it.
        EXPECT_EQ(textos(), (QStringList{QStringLiteral("É necessário informar a Data de Abate!"),
                                         QStringLiteral("Endereço Inválido!")}));
        EXPECT_EQ(edit(j, "NumEdit7")->text(), QString());
        EXPECT_EQ(rotulo(j, "Label19"), QStringLiteral("-"));
    }));
}

TEST_F(GerarTest, OkRefusesMissingAddressesBeforeWritingAnything)
{
    struct Caso {
        const char *caso;
        double banda;
        QString enderecoA, enderecoB;
        QString mensagem; // error dialog; empty: the run goes ahead
        const char *foco;
    };
    // utiliza_desclassificacao_banda 1 makes side B's address mandatory. With 2, side B is shown
    // but may stay empty, and the run goes ahead with 2 rows.
    const QList<Caso> casos{
        {"no side-A address",
         1,
         {},
         QStringLiteral("7"),
         QStringLiteral("É necessário informar o Endereçamento."),
         "NumEdit7"},
        {"side B mandatory",
         1,
         QStringLiteral("1301"),
         {},
         QStringLiteral("É necessário informar o Endereçamento da Banda B"),
         "edtEnderecoB"},
        {"side B shown but optional", 2, QStringLiteral("1301"), {}, {}, nullptr},
    };
    for (const Caso &c : casos) {
        // Each case starts again from the fixture's SetUp, so parameters and rows from the
        // previous case are dropped.
        TearDown();
        SetUp();
        exec(QStringLiteral("update novra_pec.parametros set utiliza_desclassificacao_banda = %1 where "
                            "codigo_empresa = 1")
                 .arg(c.banda));
        abrePesagem(2);
        const QString antes = horarios(2);
        ASSERT_TRUE(gerar([&](QWidget &j) {
            EXPECT_TRUE(edit(j, "edtEnderecoB")->isVisible()) << c.caso;
            preenche(j, QStringLiteral("2"), c.enderecoA, c.enderecoB);
            ui::DialogSeam::clear();
            botao(j, "SpeedButton6")->click();
            if (c.mensagem.isEmpty()) {
                EXPECT_TRUE(textos().isEmpty()) << c.caso << ": " << textos().join(u'\n').toStdString();
            } else {
                EXPECT_EQ(textos(), QStringList{c.mensagem}) << c.caso;
                EXPECT_EQ(ui::DialogSeam::records().at(0).kind, ui::MsgKind::Error) << c.caso;
                EXPECT_EQ(QApplication::focusWidget(), edit(j, c.foco)) << c.caso;
            }
        }));
        // A refusal of Ok writes nothing. Without one, the two requested rows are made.
        EXPECT_EQ(linhas(2), c.mensagem.isEmpty() ? 2 : 0) << c.caso;
        if (!c.mensagem.isEmpty()) {
            EXPECT_EQ(horarios(2), antes) << c.caso;
        }
        EXPECT_TRUE(m_erros.isEmpty()) << c.caso << ": " << m_erros.join(u'\n').toStdString();
    }
}

TEST_F(GerarTest, MoreHeadThanTheLotHasLeftIsRefusedUnlessDeadAnimalsAreConfirmed)
{
    // Lot 9, company 2: 5 head received, 2 weighed.
    for (const int informar : {0, 1}) {
        TearDown();
        SetUp();
        // informar_animais_mortos 0 turns the head-left check on for company 2. With 1 the check
        // is skipped and 5 head are made past the 3 left.
        exec(QStringLiteral(
                 "update novra_pec.parametros set informar_animais_mortos = %1 where codigo_empresa = 2")
                 .arg(informar));
        exec(QStringLiteral("call novra.pkg_novra_set_empresa(2)"));
        abrePesagem(9);
        ASSERT_TRUE(gerar([&](QWidget &j) {
            // Side B is left empty because this company's window hides it.
            preenche(j, QStringLiteral("5"), QStringLiteral("1302"), {});
            ui::DialogSeam::clear();
            botao(j, "SpeedButton6")->click();
            if (informar == 0) {
                EXPECT_EQ(
                    textos(),
                    QStringList{QStringLiteral(
                        "Operação não permitida! Quantidade de animais informada(5) ultrapassou a quantidade "
                        "restante do Lote (3), (Recebidas = 5) - (Pesadas = 2)!")});
                EXPECT_EQ(ui::DialogSeam::records().at(0).kind, ui::MsgKind::Warning);
                EXPECT_EQ(QApplication::focusWidget(), edit(j, "NumEdit3"));
            } else {
                EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
            }
        }));
        // Lot 9 already holds 2 rows: refused gives 2, confirmed gives 2 + 5 = 7.
        EXPECT_EQ(linhas(9), informar == 0 ? 2 : 7);
        EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
    }
}

TEST_F(GerarTest, ASingleAddressTakesTheFirstRowOnlyAndTheWeighingWindowShowsIt)
{
    weighing::TF_CarcacaPesagem &pesagem = abrePesagem(2);
    ASSERT_TRUE(gerar([&](QWidget &j) {
        // Address 2 is of the Único kind on side A. The first row takes it and the second row is
        // refused.
        preenche(j, QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("1301"));
        botao(j, "SpeedButton6")->click();
        EXPECT_EQ(pesagem.linhas().recordCount(), 1);
    }));
    // The address refusal is recorded in m_erros rather than as a dialog. The row made before it
    // is kept.
    EXPECT_EQ(m_erros, QStringList{QStringLiteral(
                           "Operação não permitida! O Endereço (C01-002) é do tipo Único e já existe "
                           "uma Carcaça endereçada!")});
    EXPECT_EQ(linhas(2), 1);
}

TEST_F(GerarTest, AClosedLotGeneratesNothing)
{
    // Lot 3 is closed. Ok gives no dialog, its 4 rows stay, and its times are not touched.
    abrePesagem(3);
    const QString antes = horarios(3);
    ASSERT_TRUE(gerar([&](QWidget &j) {
        preenche(j, QStringLiteral("1"));
        ui::DialogSeam::clear();
        botao(j, "SpeedButton6")->click();
    }));
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
    EXPECT_EQ(linhas(3), 4);
    EXPECT_EQ(horarios(3), antes);
}

TEST_F(GerarTest, AMissingWeightClassIsShownAndTheRunStopsSilently)
{
    // Deactivating every weight class of species 1 for company 1 leaves the run without a class.
    exec(QStringLiteral("update novra_pec.classificacao_pesagem set ativo = 0 where id_especie_gado = 1 and "
                        "codigo_empresa = 1"));
    abrePesagem(2);
    ASSERT_TRUE(gerar([&](QWidget &j) {
        preenche(j, QStringLiteral("2"));
        ui::DialogSeam::clear();
        botao(j, "SpeedButton6")->click();
    }));
    // The missing class is shown as an error dialog and nothing is written.
    EXPECT_EQ(textos(), QStringList{QStringLiteral(
                            "Classificação Pesagem não cadastrada para a empresa selecionada.")});
    EXPECT_EQ(ui::DialogSeam::records().at(0).kind, ui::MsgKind::Error);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
    EXPECT_EQ(linhas(2), 0);
}

TEST_F(GerarTest, F3OpensEachLookupAndTheChoiceIsCheckedAsIfTyped)
{
    abrePesagem(2);
    struct Caso {
        const char *edit;
        QString trecho; // a piece of the lookup's statement
        int operador;   // preselected operator (0-based)
        double escolha; // the row chosen
        const char *rotulo;
        QString descricao;
    };
    const QList<Caso> casos{
        {"NumEdit2", QStringLiteral("WHERE ATIVO = 1"), 0, 2, "Label8", QStringLiteral("VACA")},
        {"NumEdit4", QStringLiteral("TIPIFICACAO_GADO"), 0, 2, "Label10", QStringLiteral("EXPORTAÇÃO")},
        {"edtTipificacaoB", QStringLiteral("TIPIFICACAO_GADO"), 0, 1, "lblTipificacaoB",
         QStringLiteral("MERCADO INTERNO")},
        {"NumEdit6", QStringLiteral("TIPIFICACAO_CARCACA"), 0, 2, "Label17", QStringLiteral("SUBCONVEXA")},
        {"NumEdit5", QStringLiteral("QUALIDADE_CARCACA"), 0, 3, "Label11", QStringLiteral("TERCEIRA")},
        {"NumEdtOcorrencia", QStringLiteral("ORDER BY DESCRICAO"), 2, 3, "lblOcorrencia",
         QStringLiteral("FRATURA")},
        {"NumEdit7", QStringLiteral("K.SEQUENCIA_ARMAZENAGEM"), 0, 1301, "Label19",
         QStringLiteral("C01-TRILHO C")},
        {"edtEnderecoB", QStringLiteral("K.SEQUENCIA_ARMAZENAGEM"), 0, 7, "txtEnderecoB",
         QStringLiteral("C02-TRILHO")},
    };
    ASSERT_TRUE(gerar([&](QWidget &j) {
        for (const Caso &c : casos) {
            QString sql;
            int operador = -1;
            // The lookup callback records the statement and the preselected operator. It then
            // moves to the row whose first field equals escolha and confirms with B_OK.
            m_naPesquisa = [&](framework::TF_PesquisaGlobal5 &p) {
                auto *query = p.findChild<db::Query *>(QStringLiteral("Query"));
                ASSERT_NE(query, nullptr);
                sql = query->sql().join(u'\n');
                operador = p.findChild<QComboBox *>(QStringLiteral("ComboBox2"))->currentIndex();
                ASSERT_TRUE(query->locate(query->field(0).name(), c.escolha)) << c.edit;
                p.findChild<QToolButton *>(QStringLiteral("B_OK"))->click();
            };
            TNumEdit *e = edit(j, c.edit);
            e->setFocus();
            QApplication::processEvents();
            // F3 opens the lookup as a modal window. The gerar runner hands it to m_naPesquisa
            // before keyClick returns.
            QTest::keyClick(e, Qt::Key_F3);
            EXPECT_TRUE(sql.contains(c.trecho)) << c.edit << "\n" << sql.toStdString();
            EXPECT_EQ(operador, c.operador) << c.edit;
            // The chosen code lands in the edit and passes the same exit check as typing, so the
            // label shows its description.
            EXPECT_EQ(e->value(), c.escolha) << c.edit;
            EXPECT_EQ(rotulo(j, c.rotulo), c.descricao) << c.edit;
        }
    }));
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

// Several workstations on one lot, and head counts no lot can hold: each refusal is shown and
// nothing is written, not even the weighing times.
TEST_F(GerarTest, ARunThatNoLongerFitsTheLotIsRefusedWritingNothing)
{
    struct Caso {
        const char *caso;
        QString cabecas;
        std::function<void(QSqlDatabase &outra)> entretanto; // another workstation, after the window opened
        QString mensagem;                                    // a warning; %1: when the lot was closed
        bool encerrado = false;                              // the lot as the window shows it afterwards
        int daOutra = 0;                                     // rows the other workstation wrote
    };
    // Head counts above 9.999 are refused before anything runs, including 3000000000, which is
    // beyond a 32-bit int. The other cases act through the second connection after the window is
    // filled: one closes the lot, the other holds the lot's lock, and 300 ms later inserts 5 rows
    // (1/2 to 9/10) and releases it.
    const QList<Caso> casos{
        {"beyond the range of a whole number",
         QStringLiteral("3000000000"),
         {},
         QStringLiteral(
             "Quantidade de Cabeças inválida (3000000000): um lote não recebe mais de 9.999 cabeças."),
         false},
        {"one more than a lot holds",
         QStringLiteral("10000"),
         {},
         QStringLiteral("Quantidade de Cabeças inválida (10000): um lote não recebe mais de 9.999 cabeças."),
         false},
        {"closed by another workstation", QStringLiteral("2"),
         [](QSqlDatabase &outra) {
             test::exec(outra, QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(2, 1)"));
         },
         QStringLiteral("O Lote 2 está encerrado (encerrado por OPERADOR em %1): suas pesagens não podem ser "
                        "incluídas, alteradas nem excluídas."),
         true},
        {"weighed by another workstation while this one waited for the lot", QStringLiteral("2"),
         [](QSqlDatabase &outra) {
             // The other workstation holds the lot when Ok is clicked (the window's own check
             // passes: 6 head left), weighs 5 of the lot's 6 head and lets the lot go; this
             // window waits, painting, then checks again under the lock.
             test::exec(outra, QStringLiteral("select pg_advisory_lock(%1, 2)").arg(weighing::kTravaLote));
             // The copy of QSqlDatabase still names the open outra_estacao connection. The timer
             // fires while this window waits for the lock, which is why the wait must keep
             // processing events.
             QTimer::singleShot(300, [outra]() mutable {
                 test::exec(outra,
                            QStringLiteral(
                                "insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, "
                                "peso1, peso2, id_especie_gado, id_classificacao_pesagem, "
                                "id_qualidade_carcaca, id_tipificacao_gado, origem) "
                                "select 2, 2 * n - 1, 2 * n, 0, 0, 1, 13, 1, 1, 'M' "
                                "from generate_series(1, 5) n"));
                 test::exec(outra,
                            QStringLiteral("select pg_advisory_unlock(%1, 2)").arg(weighing::kTravaLote));
             });
         },
         QStringLiteral("Operação não permitida! Quantidade de animais informada(2) ultrapassou a quantidade "
                        "restante do Lote (1), (Recebidas = 6) - (Pesadas = 5)!"),
         false, 5},
    };
    for (const Caso &c : casos) {
        TearDown();
        SetUp();
        // Company 1 checks the head left of its lots.
        exec(QStringLiteral(
            "update novra_pec.parametros set informar_animais_mortos = 0 where codigo_empresa = 1"));
        // The second workstation connects as operador. This is the user the closing message names
        // as OPERADOR.
        QSqlDatabase outra =
            m_db->openConnection(QStringLiteral("outra_estacao"), QStringLiteral("operador"));
        abrePesagem(2);
        const QString antes = horarios(2);
        const int linhasAntes = linhas(2);
        ASSERT_TRUE(gerar([&](QWidget &j) {
            preenche(j, c.cabecas);
            if (c.entretanto)
                c.entretanto(outra);
            ui::DialogSeam::clear();
            botao(j, "SpeedButton6")->click();
            // The closing time is read after Ok, since the lot may be closed only during the case.
            const QString quando =
                valor(QStringLiteral("select to_char(data_encerramento, 'DD/MM/YYYY HH24:MI') "
                                     "from novra_pec.lote_abate where id_lote_abate = 2"))
                    .toString();
            EXPECT_EQ(textos(), QStringList{c.mensagem.contains(QStringLiteral("%1")) ? c.mensagem.arg(quando)
                                                                                      : c.mensagem})
                << c.caso;
            ASSERT_FALSE(ui::DialogSeam::records().isEmpty()) << c.caso;
            EXPECT_EQ(ui::DialogSeam::records().at(0).kind, ui::MsgKind::Warning) << c.caso;
        })) << c.caso;
        // Only the other workstation's rows may appear. This window's run wrote none.
        EXPECT_EQ(linhas(2), linhasAntes + c.daOutra) << c.caso << ": nothing generated";
        EXPECT_EQ(horarios(2), antes) << c.caso << ": not even the times";
        // After the refusal, the weighing window's lot record shows the closing date exactly when
        // the lot was closed meanwhile.
        EXPECT_EQ(!m_pesagem->loteAbate().fieldByName(QStringLiteral("DATA_ENCERRAMENTO")).isNull(),
                  c.encerrado)
            << c.caso << ": the window shows the lot as it is";
        EXPECT_TRUE(m_erros.isEmpty()) << c.caso << ": " << m_erros.join(u'\n').toStdString();
        m_db->closeConnection(QStringLiteral("outra_estacao"));
    }
}

} // namespace
