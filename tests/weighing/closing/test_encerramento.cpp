// Closing and reopening a lot from the weighing window: the audit text of every click, the
// questions, the routines, the quartering walk by the stock setting, the lot released to
// invoicing, and a lot that another workstation closed or reopened meanwhile.
#include "tests/weighing/closing/EncerramentoFixture.h"

#include "framework/C_NumEdit.h"
#include "platform/ui/Modal.h"
#include "tests/support/ThreadSession.h"
#include "weighing/closing/EncerramentoLote.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTimer>

#include <future>

using namespace pesagem;

namespace {

class EncerramentoTest : public test::EncerramentoFixture {
protected:
    /// The dead-animal window must not come up.
    void semJanelaDeMortos()
    {
        // Any window the runner is handed fails the test and is then closed, so an unexpected
        // dead-animal window cannot leave the click waiting in its modal loop.
        m_runner = std::make_unique<ui::ScopedModalRunner>([](QWidget *w) {
            ADD_FAILURE() << "unexpected window " << w->objectName().toStdString();
            w->close();
        });
    }
    // The connection's login role in upper case; the tests compare it with usuario_encerramento
    // and with the user named in the audit text.
    QString usuario() const { return valor(QStringLiteral("select upper(session_user)")).toString(); }
    // The audit rows in the order they were written (by id_log_novra), each joined as
    // form|action|observacao, so one string comparison checks all three columns.
    QStringList auditoria() const
    {
        QStringList t;
        QSqlQuery q =
            test::exec(m_db->db(), QStringLiteral("select form, action, observacao from novra.log_novra "
                                                  "order by id_log_novra"));
        while (q.next())
            t << q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString();
        return t;
    }
    // Created by semJanelaDeMortos and kept for the whole test, so it covers every click that
    // follows.
    std::unique_ptr<ui::ScopedModalRunner> m_runner;
};

// The exact question texts the seam records; tests compare textos() against them, so a change of
// wording in the window must be made here too.
const QString PerguntaEncerrar = QStringLiteral("Deseja Encerrar o Lote?");
const QString PerguntaLiberar =
    QStringLiteral("Este processo irá remover os Preços do Lote! Deseja continuar?");

TEST_F(EncerramentoTest, TheAuditTextIsBuilt)
{
    // The date is dd/MM/yyyy and the time HH:mm:ss follows only when it is not midnight:
    // 16/12/2026 07:05:09 keeps its time, while 02/01/2026 00:00 gives the date alone.
    EXPECT_EQ(weighing::encerramento::textoAuditoria(QStringLiteral("&Encerrar"), QStringLiteral("12"),
                                                     QStringLiteral("OPERADOR"),
                                                     QDateTime(QDate(2026, 12, 16), QTime(7, 5, 9))),
              QStringLiteral("(&Encerrar) - Lote: 12 - Usuário: OPERADOR - Data: 16/12/2026 07:05:09"));
    EXPECT_EQ(weighing::encerramento::textoAuditoria(QStringLiteral("Li&berar"), QStringLiteral("3"),
                                                     QStringLiteral("X"),
                                                     QDateTime(QDate(2026, 1, 2), QTime(0, 0))),
              QStringLiteral("(Li&berar) - Lote: 3 - Usuário: X - Data: 02/01/2026"));
}

// Lot 1 is open and lot 3 closed in the demonstration data, so the two clicks ask the two
// different questions; answering No must leave both lots, lot 3's prices and its quarters as they
// were.
TEST_F(EncerramentoTest, AnsweringNoChangesNothingButEveryClickIsAudited)
{
    semJanelaDeMortos();
    responde = [](const ui::DialogRecord &) { return ui::Button::No; };
    weighing::TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    encerrar()->click();
    escolheLote(3);
    encerrar()->click();

    // Exactly one confirmation per click, with only Yes and No offered; a second box after a No
    // would show up here.
    ASSERT_EQ(ui::DialogSeam::records().size(), 2);
    for (const ui::DialogRecord &r : ui::DialogSeam::records()) {
        EXPECT_EQ(r.kind, ui::MsgKind::Confirmation);
        EXPECT_EQ(r.buttons, ui::Button::Yes | ui::Button::No);
    }
    // The first click asks to close lot 1 and the second asks to release lot 3, because the button
    // follows each lot's state.
    EXPECT_EQ(textos(), (QStringList{PerguntaEncerrar, PerguntaLiberar}));
    EXPECT_FALSE(loteEncerrado(1));
    EXPECT_TRUE(loteEncerrado(3));
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.preco_lote_abate where id_lote_abate = 3")), 3);
    EXPECT_EQ(quartos(3), 8);

    const QStringList log = auditoria();
    ASSERT_EQ(log.size(), 2);
    // Matches the tail of the audit text; the time group is optional because textoAuditoria drops
    // a midnight time, as the first test shows.
    const QString data = QStringLiteral(" - Data: \\d\\d/\\d\\d/\\d{4}( \\d\\d:\\d\\d:\\d\\d)?$");
    // The user comes from the session and is escaped, so a role name with regex characters still
    // matches literally.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^F_CarcacaPesagem\\|update\\|\\(&Encerrar\\) - Lote: 1 - Usuário: ") +
                    QRegularExpression::escape(usuario()) + data)
                    .match(log.at(0))
                    .hasMatch())
        << log.at(0).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\(Li&berar\\) - Lote: 3 - Usuário: ") +
                                   QRegularExpression::escape(usuario()) + data)
                    .match(log.at(1))
                    .hasMatch())
        << log.at(1).toStdString();
    // The window keeps the last audit text it built; section from field 2 to the end takes the
    // whole observacao, even if it holds a '|'.
    EXPECT_EQ(w.logNovra(), log.at(1).section(u'|', 2));

    // With auditing off the text is still built, and nothing is written.
    exec(QStringLiteral("update novra.config_novra set ativa_log_auditoria = 1"));
    // The answer is still No, so only the audit behaviour is exercised here and the lot stays
    // open.
    escolheLote(1);
    encerrar()->click();
    EXPECT_TRUE(w.logNovra().startsWith(QStringLiteral("(&Encerrar) - Lote: 1 - ")));
    // Still the two rows from before: the text was built but not written.
    EXPECT_EQ(auditoria().size(), 2);
    // Nothing reached the error dialog; the messages are joined so a failure shows them all.
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(EncerramentoTest, WithoutTheDeadCountTheLotClosesAtOnceAndGetsItsQuarters)
{
    // The runner makes the test fail if the dead-animal window opens for any of the three
    // settings.
    semJanelaDeMortos();
    // INFORMAR_ANIMAIS_MORTOS other than 1 (null reads as 0) closes without the window.
    for (const QString &informar : {QStringLiteral("0"), QStringLiteral("null"), QStringLiteral("2")}) {
        // Names the setting in any failure message from this iteration.
        SCOPED_TRACE(informar.toStdString());
        // Each iteration starts from lot 1 open and without quarters, so the three cases do not
        // depend on one another.
        exec(QStringLiteral(
            "update novra_pec.lote_abate set data_encerramento = null, usuario_encerramento = null "
            "where id_lote_abate = 1"));
        exec(QStringLiteral("delete from novra_pcp.estoque_quarteio where id_lote_abate = 1"));
        exec(QStringLiteral(
                 "update novra_pec.parametros set informar_animais_mortos = %1 where codigo_empresa = 1")
                 .arg(informar));
        // A new window is opened for each case, after the parameter has been changed.
        m_janela.reset();
        abre();
        escolheLote(1);
        // Drops the dialogs of earlier iterations so only this click's question is compared.
        ui::DialogSeam::clear();
        encerrar()->click();
        EXPECT_EQ(textos(), QStringList{PerguntaEncerrar});
        EXPECT_TRUE(loteEncerrado(1));
        // The routine stores the session user as the one who closed the lot.
        EXPECT_EQ(valor(QStringLiteral(
                            "select usuario_encerramento from novra_pec.lote_abate where id_lote_abate = 1"))
                      .toString(),
                  usuario());
        // One row with four quarters; under the demonstration stock setting only row 2 qualifies.
        EXPECT_EQ(quartos(1), 4) << "destination 2 of row 2 generates its quartering under 'E'";
        // After closing, the same button offers the reopening.
        EXPECT_EQ(encerrar()->text(), QStringLiteral("Li&berar"));
    }
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

// Lot 3 starts closed with three prices and eight quarters (two rows of four); releasing it must
// clear both.
TEST_F(EncerramentoTest, ReopeningRemovesThePricesAndReversesTheQuarters)
{
    semJanelaDeMortos();
    abre();
    escolheLote(3);
    ASSERT_EQ(encerrar()->text(), QStringLiteral("Li&berar"));
    encerrar()->click();
    EXPECT_EQ(textos(), QStringList{PerguntaLiberar});
    EXPECT_FALSE(loteEncerrado(3));
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.preco_lote_abate where id_lote_abate = 3")), 0);
    EXPECT_EQ(quartos(3), 0);
    EXPECT_EQ(encerrar()->text(), QStringLiteral("&Encerrar"));
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

// The setting is changed before the window opens, so the closing that follows runs without the
// dead-animal window and the walk can be watched on its own.
TEST_F(EncerramentoTest, ReopeningAndClosingShowTheirWalkWithNoWayToStopIt)
{
    semJanelaDeMortos();
    exec(QStringLiteral(
        "update novra_pec.parametros set informar_animais_mortos = 0 where codigo_empresa = 1"));
    abre();
    escolheLote(3);
    // What the progress window shows while each step runs.
    QStringList vistos;
    // A zero-interval timer fires whenever the event loop runs, including inside the walk, so it
    // samples the progress window between steps.
    QTimer vigia;
    vigia.setInterval(0);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Only the visible progress window counts; a hidden or different top-level widget is
            // skipped.
            if (w->objectName() != QLatin1String("pnlAguarde") || !w->isVisible())
                continue;
            auto *texto = w->findChild<QLabel *>(QStringLiteral("lblAguarde"));
            auto *barra = w->findChild<QProgressBar *>(QStringLiteral("pbAguarde"));
            // An ASSERT inside the lambda only returns from the lambda; the failure is still
            // recorded for the test.
            ASSERT_TRUE(texto && barra);
            // Each sample reads as label value/maximum, with " Cancelar" added when the window
            // holds any push button; for example "Aguarde, liberando o lote... 1/2" and then "...
            // 2/2".
            const QString visto =
                QStringLiteral("%1 %2/%3%4")
                    .arg(texto->text())
                    .arg(barra->value())
                    .arg(barra->maximum())
                    .arg(w->findChild<QPushButton *>() ? QStringLiteral(" Cancelar") : QString());
            // Repeated identical samples are kept once, so the list shows each change of text or
            // progress.
            if (vistos.isEmpty() || vistos.back() != visto)
                vistos << visto;
        }
    });
    vigia.start();
    encerrar()->click(); // Li&berar: rows 7 and 9 of lot 3 have their quarters reversed
    encerrar()->click(); // &Encerrar: and made again
    vigia.stop();
    // 2/2 means both rows of lot 3 were walked while the window was shown.
    EXPECT_TRUE(vistos.contains(QStringLiteral("Aguarde, liberando o lote... 2/2")))
        << vistos.join(u'|').toStdString();
    EXPECT_TRUE(vistos.contains(QStringLiteral("Aguarde, encerrando o lote... 2/2")))
        << vistos.join(u'|').toStdString();
    // No sample ever had a button, so neither walk could be cancelled halfway.
    EXPECT_FALSE(vistos.join(u'|').contains(QStringLiteral("Cancelar"))) << "a walk is not left half-done";
    EXPECT_TRUE(loteEncerrado(3));
    // Back to eight quarters after the release and the closing: the same two rows made again.
    EXPECT_EQ(quartos(3), 8);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

// Lot 8 is closed and released to invoicing; the button is enabled and offers Li&berar, yet the
// click must refuse before asking anything.
TEST_F(EncerramentoTest, ALotReleasedToInvoicingIsNotReopened)
{
    semJanelaDeMortos();
    abre();
    escolheLote(8);
    ASSERT_EQ(encerrar()->text(), QStringLiteral("Li&berar"));
    ASSERT_TRUE(encerrar()->isEnabled());
    encerrar()->click();
    // The warning is the only dialog, so no question was asked and nothing was run.
    ASSERT_EQ(ui::DialogSeam::records().size(), 1) << "no question follows";
    const ui::DialogRecord caixa = ui::DialogSeam::records().front();
    EXPECT_EQ(caixa.title, QStringLiteral("Atenção"));
    EXPECT_EQ(caixa.kind, ui::MsgKind::Warning);
    // The lines are separated by \r, not \n.
    EXPECT_EQ(caixa.text,
              QStringLiteral("Atenção!\rEste Lote já foi liberado para o Faturamento, portanto não pode ser "
                             "alterado.\rPara alterá-lo, é preciso Desfazer a Liberação da Ordem de Compra "
                             "para o Faturamento."));
    EXPECT_TRUE(loteEncerrado(8));
    // The lot keeps its two prices.
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.preco_lote_abate where id_lote_abate = 8")), 2);
    // The audit row is written even though the release is refused.
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra.log_novra")), 1)
        << "the click is audited all the same";
}

// The setting is changed before the window opens, so closing runs without the dead-animal window
// and only the stock setting varies between cases.
TEST_F(EncerramentoTest, TheQuarteringFollowsTheStockSetting)
{
    semJanelaDeMortos();
    exec(QStringLiteral(
        "update novra_pec.parametros set informar_animais_mortos = 0 where codigo_empresa = 1"));
    // Row 6 (origin 'B') goes to export too: under 'E' the destination decides, whatever the origin.
    exec(QStringLiteral(
        "update novra_pec.carcaca_pesagem set id_tipificacao_gado = 2 where id_carcaca_pesagem = 6"));
    // One case per value of gerar_estoque_abate; the value is written into the SQL as it stands,
    // so quotes and null are part of the string.
    struct Caso {
        QString gerar;
        QString linhas; // rows of lot 1 with quarters after closing
    };
    // 'P' quarters rows 1 to 5, 'E' rows 2 and 6 (after row 6 was made export), and 'X' or null
    // quarter no row.
    const QList<Caso> casos{
        {QStringLiteral("'P'"), QStringLiteral("1,2,3,4,5")},
        {QStringLiteral("'E'"), QStringLiteral("2,6")},
        {QStringLiteral("'X'"), QString()},
        {QStringLiteral("null"), QString()},
    };
    // Distinct row ids in text order joined by commas; coalesce turns "no quarters" into an empty
    // string, which matches the empty QString of the last two cases.
    const QString comQuartos = QStringLiteral("select coalesce(string_agg(distinct id_carcaca_pesagem::text, "
                                              "',' order by id_carcaca_pesagem::text), '') "
                                              "from novra_pcp.estoque_quarteio where id_lote_abate = 1");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.gerar.toStdString());
        // The setting is changed before a new window is opened, and lot 1 is open again at the
        // start of each case because the previous case ends by reopening it.
        exec(QStringLiteral("update novra.config_novra set gerar_estoque_abate = %1").arg(c.gerar));
        m_janela.reset();
        abre();
        escolheLote(1);
        ASSERT_EQ(encerrar()->text(), QStringLiteral("&Encerrar"));
        encerrar()->click();
        EXPECT_TRUE(loteEncerrado(1));
        EXPECT_EQ(valor(comQuartos).toString(), c.linhas);
        if (!c.linhas.isEmpty()) {
            // For example 'P' gives five rows, so 20 quarters.
            EXPECT_EQ(quartos(1), 4 * int(c.linhas.split(u',').size())) << "four quarters a row";
        }

        // Reopening reverses the same rows.
        encerrar()->click();
        // The reopening undoes the closing, whichever rows were quartered, leaving the lot open
        // and without quarters for the next case.
        EXPECT_FALSE(loteEncerrado(1));
        EXPECT_EQ(quartos(1), 0);
    }
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

// Two triggers refuse the quarter of row 3, first on insert and later on delete, so the closing
// and then the release each stop partway; a second click from another window must finish each
// walk.
TEST_F(EncerramentoTest, AWalkThatStopsPartWayIsShownAndASecondEncerrarCompletesIt)
{
    semJanelaDeMortos();
    exec(QStringLiteral(
        "update novra_pec.parametros set informar_animais_mortos = 0 where codigo_empresa = 1"));
    exec(QStringLiteral("update novra.config_novra set gerar_estoque_abate = 'P'"));
    // The trigger raises only for row 3, so rows before it are quartered and the walk stops there.
    exec(QStringLiteral(
        "create function public.recusa_linha_3() returns trigger language plpgsql as $$ begin "
        "if new.id_carcaca_pesagem = 3 then raise exception 'Quarteio recusado para a linha 3'; end if; "
        "return new; end $$"));
    exec(QStringLiteral("create trigger recusa_linha_3 before insert on novra_pcp.estoque_quarteio "
                        "for each row execute function public.recusa_linha_3()"));
    // The rows that 'P' quarters (origin 'M'); more than two are needed so that some rows are left
    // after the failure at row 3.
    const int qualificadas = conta(QStringLiteral(
        "select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 1 and origem = 'M'"));
    ASSERT_GT(qualificadas, 2);

    // Another workstation shows the same lot, still open.
    weighing::TF_CarcacaPesagem outra;
    outra.show();
    auto *loteOutra = outra.findChild<framework::TNumEdit *>(QStringLiteral("NumEdit1"));
    loteOutra->setValue(1);
    ui::guard([loteOutra] { loteOutra->OnExit(*loteOutra); });
    auto *encerrarOutra = outra.findChild<QToolButton *>(QStringLiteral("SpeedButton3"));
    ASSERT_EQ(encerrarOutra->text(), QStringLiteral("&Encerrar"));

    abre();
    escolheLote(1);
    ui::DialogSeam::clear();
    encerrar()->click();
    // The closing stays even though the walk failed.
    EXPECT_TRUE(loteEncerrado(1)) << "the closing was committed before the walk";
    // Only rows 1 and 2 got quarters; the walk did not go on past row 3.
    EXPECT_EQ(
        valor(
            QStringLiteral(
                "select string_agg(distinct id_carcaca_pesagem::text, ',' order by id_carcaca_pesagem::text) "
                "from novra_pcp.estoque_quarteio where id_lote_abate = 1"))
            .toString(),
        QStringLiteral("1,2"));
    // For example, with five qualifying rows the warning reads "3 de 5", carrying the trigger's
    // message in parentheses.
    EXPECT_EQ(textos(),
              (QStringList{PerguntaEncerrar,
                           QStringLiteral("O Lote 1 foi encerrado, mas %1 de %2 pesagens ficaram sem o "
                                          "estoque do quarteio virtual (Quarteio recusado para a linha 3).")
                               .arg(qualificadas - 2)
                               .arg(qualificadas)}));
    EXPECT_EQ(ui::DialogSeam::records().value(1).kind, ui::MsgKind::Warning);
    // Reloaded after the partial walk, the window shows the lot as closed.
    EXPECT_EQ(encerrar()->text(), QStringLiteral("Li&berar")) << "the window shows the lot as it is";
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();

    // The fault mended, the other workstation's Encerrar completes the walk instead of being
    // refused; the first closing's user and date stay.
    const QVariant fechamento = valor(QStringLiteral("select concat(usuario_encerramento, data_encerramento) "
                                                     "from novra_pec.lote_abate where id_lote_abate = 1"));
    exec(QStringLiteral("drop trigger recusa_linha_3 on novra_pcp.estoque_quarteio"));
    ui::DialogSeam::clear();
    // This window still offers &Encerrar; with the trigger gone, its click asks the question and
    // completes the quarters instead of being refused.
    encerrarOutra->click();
    EXPECT_EQ(textos(), QStringList{PerguntaEncerrar});
    // Every qualifying row now has its four quarters.
    EXPECT_EQ(quartos(1), 4 * qualificadas);
    EXPECT_EQ(encerrarOutra->text(), QStringLiteral("Li&berar"));
    EXPECT_EQ(valor(QStringLiteral("select concat(usuario_encerramento, data_encerramento) from "
                                   "novra_pec.lote_abate where id_lote_abate = 1")),
              fechamento);

    // A reopening whose walk stops part-way is completed the same way by a second Liberar.
    exec(QStringLiteral(
        "create function public.recusa_estorno() returns trigger language plpgsql as $$ begin "
        "if old.id_carcaca_pesagem = 3 then raise exception 'Estorno recusado para a linha 3'; end if; "
        "return old; end $$"));
    // Now row 3 refuses the reversal of its quarters, so the release stops partway too.
    exec(QStringLiteral("create trigger recusa_estorno before delete on novra_pcp.estoque_quarteio "
                        "for each row execute function public.recusa_estorno()"));
    // The first window is reloaded before its Liberar.
    m_janela->Atualizar();
    ui::DialogSeam::clear();
    encerrar()->click();
    // The release is committed even though rows are left with quarters.
    EXPECT_FALSE(loteEncerrado(1));
    // The count of rows still holding quarters, with the trigger's message, is given as a warning
    // after the question.
    EXPECT_EQ(textos(),
              (QStringList{PerguntaLiberar,
                           QStringLiteral("O Lote 1 foi liberado, mas %1 de %2 pesagens ainda têm o "
                                          "estoque do quarteio virtual (Estorno recusado para a linha 3).")
                               .arg(qualificadas - 2)
                               .arg(qualificadas)}));
    EXPECT_EQ(encerrar()->text(), QStringLiteral("&Encerrar"));
    exec(QStringLiteral("drop trigger recusa_estorno on novra_pcp.estoque_quarteio"));
    ui::DialogSeam::clear();
    // With the trigger dropped, this click only asks the question and reverses the rows that still
    // had quarters.
    encerrarOutra->click(); // still "Li&berar" there
    EXPECT_EQ(textos(), QStringList{PerguntaLiberar});
    EXPECT_EQ(quartos(1), 0);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

// Rows inserted by another connection after the window loaded lot 1 must be quartered too, so the
// walk reads the rows from the database rather than from what the window loaded.
TEST_F(EncerramentoTest, ClosingWalksTheRowsAnotherWorkstationAddedAfterTheWindowLoadedTheLot)
{
    semJanelaDeMortos();
    exec(QStringLiteral(
        "update novra_pec.parametros set informar_animais_mortos = 0 where codigo_empresa = 1"));
    exec(QStringLiteral("update novra.config_novra set gerar_estoque_abate = 'P'"));
    abre();
    escolheLote(1);
    // The number of rows the window holds before the new rows are inserted.
    const int carregadas = m_janela->linhas().recordCount();
    QSqlDatabase outra = m_db->openConnection(QStringLiteral("outra_estacao"), QStringLiteral("operador"));
    // Two rows with carcaca1 102 and 104, above every row of the demonstration lot; the filter
    // carcaca1 > 100 below picks them out.
    test::exec(outra,
               QStringLiteral(
                   "insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, "
                   "id_especie_gado, id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, "
                   "id_tipificacao_carcaca, origem, modificado) "
                   "select 1, 100 + 2 * g, 101 + 2 * g, 120.25, 118.5, 1, 13, 1, 1, 1, 'M', 0 "
                   "from generate_series(1, 2) g"));
    // Counted after the insert, so the two new rows are included.
    const int qualificadas = conta(QStringLiteral(
        "select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 1 and origem = 'M'"));
    encerrar()->click();
    EXPECT_TRUE(loteEncerrado(1));
    EXPECT_EQ(quartos(1), 4 * qualificadas) << "the two new rows have their quarters too";
    // 120.25 split in two gives 60.125 per quarter; two new rows times two side-A quarters gives
    // 4.
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pcp.estoque_quarteio e join "
                                   "novra_pec.carcaca_pesagem c using (id_carcaca_pesagem) "
                                   "where c.carcaca1 > 100 and e.peso = 60.125")),
              4)
        << "side A of each new row: half of 120,25 in each of its two quarters";
    // The window reloads the lot after closing and now holds the two new rows.
    EXPECT_EQ(m_janela->linhas().recordCount(), carregadas + 2);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

// The lot changes on another connection between the window loading it and the click; the click
// must refuse, reload and show the lot as it now is.
TEST_F(EncerramentoTest, ALotClosedOrReopenedByAnotherWorkstationIsShownAsItIs)
{
    semJanelaDeMortos();
    exec(QStringLiteral(
        "update novra_pec.parametros set informar_animais_mortos = 0 where codigo_empresa = 1"));
    QSqlDatabase outra = m_db->openConnection(QStringLiteral("outra_estacao"), QStringLiteral("operador"));
    abre();

    // Closing: the window still offers "&Encerrar" when the other workstation has closed the lot.
    escolheLote(1);
    ASSERT_EQ(encerrar()->text(), QStringLiteral("&Encerrar"));
    // Closes lot 1 as another user, committed at once.
    test::exec(outra, QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(1, 1)"));
    // ... and walked its rows: nothing is left for this click to complete.
    test::exec(outra, QStringLiteral(
                          "do $$ declare r record; begin for r in select id_carcaca_pesagem from "
                          "novra_pec.carcaca_pesagem where id_lote_abate = 1 loop call "
                          "novra_pcp.pkg_quarteio_gera_quarteio_pesagem_carcaca(r.id_carcaca_pesagem, 0); "
                          "end loop; end $$"));
    // The quarters the other workstation made; the refused click must not add to them.
    const int quartosDaOutra = quartos(1);
    // Formatted to the minute, as the refusal message shows it.
    const QString quando = valor(QStringLiteral("select to_char(data_encerramento, 'DD/MM/YYYY HH24:MI') "
                                                "from novra_pec.lote_abate where id_lote_abate = 1"))
                               .toString();
    // The question is still asked, because the window saw the lot open; the refusal comes second.
    encerrar()->click();
    ASSERT_EQ(textos().size(), 2) << textos().join(u'\n').toStdString();
    EXPECT_EQ(textos().at(1),
              QStringLiteral(
                  "O Lote 1 está encerrado (encerrado por OPERADOR em %1): não pode ser encerrado de novo.")
                  .arg(quando));
    EXPECT_EQ(ui::DialogSeam::records().at(1).kind, ui::MsgKind::Warning);
    EXPECT_EQ(
        valor(QStringLiteral("select usuario_encerramento from novra_pec.lote_abate where id_lote_abate = 1"))
            .toString(),
        QStringLiteral("OPERADOR"))
        << "the closing of the other workstation stays";
    // The refused closing does not walk the rows again.
    EXPECT_EQ(quartos(1), quartosDaOutra) << "no quartering after a refused closing";
    EXPECT_EQ(encerrar()->text(), QStringLiteral("Li&berar")) << "the lot was reloaded";

    // Reopening: the other workstation reopens first.
    ui::DialogSeam::clear();
    // Releases the lot as the other user and reverses every row, so the lot is already open when
    // this window's Li&berar is clicked.
    test::exec(outra, QStringLiteral("call novra_pec.pkg_lote_abate_liberar_pesagem(1, 1)"));
    test::exec(outra, QStringLiteral(
                          "do $$ declare r record; begin for r in select id_carcaca_pesagem from "
                          "novra_pec.carcaca_pesagem where id_lote_abate = 1 loop call "
                          "novra_pcp.pkg_quarteio_estorna_quart_pesagem_carcaca(r.id_carcaca_pesagem, 0); "
                          "end loop; end $$"));
    encerrar()->click();
    // The question comes first, then the refusal.
    EXPECT_EQ(textos(), (QStringList{PerguntaLiberar,
                                     QStringLiteral("O Lote 1 já está liberado (não está encerrado).")}));
    EXPECT_FALSE(loteEncerrado(1));
    EXPECT_EQ(encerrar()->text(), QStringLiteral("&Encerrar"));
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

} // namespace

namespace {

/// The routines themselves, two sessions at the server: the second closing waits for the
/// first one's lock and, once it is committed, is refused instead of closing again.
TEST_F(EncerramentoTest, TheSecondOfTwoClosingsWaitsAndIsRefused)
{
    // Two sessions: a as operador and b on the default login.
    QSqlDatabase a = m_db->openConnection(QStringLiteral("estacao_a"), QStringLiteral("operador"));
    QSqlDatabase b = m_db->openConnection(QStringLiteral("estacao_b"));
    const QString fecha = QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(1, 1)");
    // a's transaction keeps the lot locked until the commit below.
    ASSERT_SQL(a.transaction(), a);
    test::exec(a, fecha);
    // b's wait ends after 200 ms with PostgreSQL's lock_not_available (55P03) instead of blocking
    // the test.
    test::exec(b, QStringLiteral("set lock_timeout = '200ms'"));
    {
        QSqlQuery q(b);
        EXPECT_FALSE(q.exec(fecha));
        EXPECT_EQ(q.lastError().nativeErrorCode(), QStringLiteral("55P03"))
            << "it waits for the first closing";
    }
    // Once a commits, the lot is closed and the lock is released.
    ASSERT_SQL(a.commit(), a);
    {
        QSqlQuery q(b);
        // Now b gets the lock, finds the lot closed and is refused with 55000.
        EXPECT_FALSE(q.exec(fecha));
        EXPECT_EQ(q.lastError().nativeErrorCode(), QStringLiteral("55000"))
            << q.lastError().text().toStdString();
    }
    EXPECT_EQ(
        valor(QStringLiteral("select usuario_encerramento from novra_pec.lote_abate where id_lote_abate = 1"))
            .toString(),
        QStringLiteral("OPERADOR"));

    // Reopening twice: the second is refused the same way.
    const QString libera = QStringLiteral("call novra_pec.pkg_lote_abate_liberar_pesagem(1, 1)");
    // a is back in autocommit after the commit, so this release is committed at once.
    test::exec(a, libera);
    {
        QSqlQuery q(b);
        // The lot is already open, so b's release is refused the same way.
        EXPECT_FALSE(q.exec(libera));
        EXPECT_EQ(q.lastError().nativeErrorCode(), QStringLiteral("55000"))
            << q.lastError().text().toStdString();
    }
}

/// The second closing (or reopening) already waiting for the first one's lock when the first
/// commits: it reads the lot as the first left it and is refused, instead of going on from the
/// lot as it was before the first; who closed the lot and when stay the first one's.
TEST_F(EncerramentoTest, ASecondClosingWaitingWhenTheFirstCommitsIsRefused)
{
    // One scenario per routine: what is committed first, the routine both sessions run, and the
    // message expected for the second.
    struct Caso {
        const char *caso;
        QString antes; // run and committed before both
        QString rotina;
        QString recusa; // %1: when the first closed the lot
    };
    const QString fecha = QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(1, 1)");
    const QString libera = QStringLiteral("call novra_pec.pkg_lote_abate_liberar_pesagem(1, 1)");
    const Caso casos[] = {
        {"closing",
         {},
         fecha,
         QStringLiteral(
             "O Lote 1 está encerrado (encerrado por OPERADOR em %1): não pode ser encerrado de novo.")},
        {"reopening", fecha, libera, QStringLiteral("O Lote 1 já está liberado (não está encerrado).")},
    };
    // Date and user in one string, with "-" for null, so one comparison checks both are as the
    // first session left them.
    const QString estado = QStringLiteral(
        "select coalesce(to_char(data_encerramento, 'YYYY-MM-DD HH24:MI:SS'), '-') || ' ' || "
        "coalesce(usuario_encerramento, '-') from novra_pec.lote_abate where id_lote_abate = 1");
    for (const Caso &c : casos) {
        // Each case gets a fresh clone and fresh sessions; the test framework runs TearDown once
        // more at the end.
        TearDown();
        SetUp();
        // The reopening case closes the lot first, so there is something to release.
        if (!c.antes.isEmpty())
            exec(c.antes);
        // The first, as the operator; the second as another user, so that a second closing
        // would show in who closed the lot.
        QSqlDatabase a = m_db->openConnection(QStringLiteral("estacao_a"), QStringLiteral("operador"));
        ASSERT_SQL(a.transaction(), a);
        test::exec(a, c.rotina);
        // The state as a sees it before committing, to be compared with the final state after b.
        const QString deA = test::scalar(a, estado).toString();
        const QString quando =
            test::scalar(a, QStringLiteral("select to_char(data_encerramento, 'DD/MM/YYYY HH24:MI') "
                                           "from novra_pec.lote_abate where id_lote_abate = 1"))
                .toString();
        // Filled with the SQL state and message of b's attempt.
        test::Attempt segunda;
        bool esperou = false;
        {
            // The second session runs its call on another thread, so this thread can commit a
            // while b is blocked.
            test::ThreadSession b(*m_db);
            std::future<test::Attempt> tentativa = b.run(c.rotina);
            // Checked before the commit: b must already be waiting on a's lock, otherwise the case
            // would not test a waiting session.
            esperou = test::waitsOnLock(m_db->db(), b.pid());
            ASSERT_SQL(a.commit(), a);
            // Blocks until b's call returns, which can only happen after the commit.
            segunda = tentativa.get();
        }
        EXPECT_TRUE(esperou) << c.caso << ": the second waits for the first one's lock";
        EXPECT_EQ(segunda.sqlState.toStdString(), "55000") << c.caso << ": " << segunda.message.toStdString();
        // Only the closing message has a %1; the release message is used as it is.
        const QString recusa = c.recusa.contains(QStringLiteral("%1")) ? c.recusa.arg(quando) : c.recusa;
        EXPECT_TRUE(segunda.message.contains(recusa)) << c.caso << ": " << segunda.message.toStdString();
        // The lot still carries the first session's date and user, so b did not act on it.
        EXPECT_EQ(valor(estado).toString().toStdString(), deA.toStdString())
            << c.caso << ": the lot as the first left it";
    }
}

} // namespace
