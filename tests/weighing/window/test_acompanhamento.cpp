// The weighing window follows its lot: another station's committed change to the lot it shows
// (a second real session on the same database) is shown without a click, keeping the current
// row; a row being typed is never overwritten (the reload waits for its save or cancel);
// changes to other lots and this session's own changes do not reload; the status line says
// what happened, also when the connection stopped listening.
#include "platform/db/DatabaseName.h"
#include "platform/db/NotificationChannel.h"
#include "tests/support/JanelaPesagemTeste.h"
#include "weighing/window/AcompanhamentoLote.h"

#include <QDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDriver>

#include <functional>

using namespace pesagem;
using pesagem::weighing::AcompanhamentoLote;
using pesagem::weighing::TF_CarcacaPesagem;

namespace {

/// How long a test waits for what the window does by itself (the bench measures how fast).
constexpr int kPrazoMs = 10'000;

/// The text the grid of `janela` shows for the row with key `id`, column `coluna`.
QString celulaDe(const TF_CarcacaPesagem &janela, double id, int coluna)
{
    // Looks the key up in the query's records and reads the grid model at that same row index, so
    // it assumes the grid lists rows in the query's order. A key not in the lot gives "(sem a
    // linha)", which makes any wait for a weight keep waiting rather than fail at once.
    const db::Query &linhas = janela.linhas();
    const int campo = linhas.fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).index();
    const auto *grade = janela.findChild<ui::DataGrid *>(QStringLiteral("DBGrid1"));
    for (int r = 0; r < linhas.recordCount(); ++r)
        if (linhas.valueAt(r, campo).toDouble() == id)
            return grade->model()->index(r, coluna).data().toString();
    return QStringLiteral("(sem a linha)");
}

// Adds a second connection, "outra_estacao", whose statements commit in a session other than the
// window's, so the window sees them as another station's changes.
class AcompanhamentoTest : public test::JanelaPesagemTest {
protected:
    void SetUp() override
    {
        JanelaPesagemTest::SetUp();
        // Opened after the base SetUp has run, because it uses m_db.
        m_outra = m_db->openConnection(QStringLiteral("outra_estacao"));
    }
    void TearDown() override
    {
        // Listeners and windows are destroyed first, then the fixture's handle on the other
        // connection, and only then the base teardown.
        m_sonda.reset();
        m_janela2.reset();
        m_janela.reset();
        m_outra = QSqlDatabase();
        JanelaPesagemTest::TearDown();
    }

    /// A statement committed by another station (its own session).
    void naOutraEstacao(const QString &sql) const { test::exec(m_outra, sql); }

    // A missing label records a failure but returns an empty text, so the calling wait or check
    // goes on instead of dereferencing null.
    QString linhaDeEstado(const TF_CarcacaPesagem &janela) const
    {
        const auto *linha = janela.findChild<QLabel *>(QStringLiteral("lblLoteAlterado"));
        EXPECT_NE(linha, nullptr);
        return linha ? linha->text() : QString();
    }
    QString linhaDeEstado() const { return linhaDeEstado(*m_janela); }

    QString celula(double id, int coluna) const { return celulaDe(*m_janela, id, coluna); }

    // Reads the current record's key, so tests compare against ids such as 5 rather than grid
    // positions.
    double linhaAtual() const
    {
        return m_janela->linhas().fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).asFloat();
    }

    /// Listens on the lots' channel on the window's own connection: once it has heard a
    /// notification, so has the window.
    void escuta()
    {
        // Payloads are the lot ids heard on the channel. The probe only observes; it does not
        // drive the window.
        m_sonda = std::make_unique<db::NotificationChannel>(db::kDataBase, AcompanhamentoLote::kCanal);
        QObject::connect(m_sonda.get(), &db::NotificationChannel::notified,
                         [this](const QString &payload, bool propria) {
                             // A notification from this session is stored with a trailing "*". For
                             // lot 1, another station's change is recorded as "1" and this
                             // session's own as "1*".
                             m_ouvidas << payload + (propria ? QStringLiteral("*") : QString());
                         });
        // This ASSERT only returns from the helper. A test that calls it should not rely on having
        // stopped.
        ASSERT_TRUE(m_sonda->listen()) << m_sonda->errorText().toStdString();
    }
    /// Waits until the probe heard `payload`, then lets a reload that it would cause run.
    void esperaOuvir(const QString &payload)
    {
        // Waits up to kPrazoMs for the payload to be heard at all.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_ouvidas.contains(payload); }, kPrazoMs))
            << payload.toStdString();
        // Two of the class's intervals give a reload triggered by that notification time to run. A
        // count of zero reloads afterwards then means none was due, not that it had not yet
        // happened.
        QTest::qWait(2 * AcompanhamentoLote::kIntervaloMs);
    }

    static bool dizAlterado(const QString &texto)
    {
        // Static, so the expression is compiled once. It matches only the full sentence with an
        // hh:mm:ss time, such as "Lote alterado por outra estação às 14:03:09.".
        static const QRegularExpression re(
            QStringLiteral("^Lote alterado por outra estação às \\d\\d:\\d\\d:\\d\\d\\.$"));
        return re.match(texto).hasMatch();
    }

    QSqlDatabase m_outra;
    std::unique_ptr<TF_CarcacaPesagem> m_janela2;
    // Created only by escuta(). Tests that do not call it leave this null.
    std::unique_ptr<db::NotificationChannel> m_sonda;
    // Payloads in the order they were heard, with the "*" mark kept.
    QStringList m_ouvidas;
};

// --- another station's change shows, the current row and column kept ------------------------

struct Alteracao {
    // One parameter of the parameterized test, printed by its name in test output.
    const char *nome;
    /// Committed by the other station.
    const char *sql;
    /// The row current afterwards (the operator stood on row 5).
    double linha;
    /// What the window shows once it followed the change.
    std::function<bool(const TF_CarcacaPesagem &)> mostra;
};

// Lets gtest print the parameter as its name instead of its raw bytes.
void PrintTo(const Alteracao &a, std::ostream *os)
{
    *os << a.nome;
}

class OutraEstacaoTest : public AcompanhamentoTest, public ::testing::WithParamInterface<Alteracao> {};

TEST_P(OutraEstacaoTest, TheGridShowsTheChangeKeepingTheCurrentRowAndColumn)
{
    const Alteracao &a = GetParam();
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    vaiPara(5, test::cPeso2);
    ASSERT_TRUE(grade()->hasFocus());
    // The spy starts after the lot is chosen and the cursor is placed, so the first open of the
    // lot is not counted as a reload.
    QSignalSpy recargas(&w.linhas(), &db::Query::opened);

    naOutraEstacao(QString::fromUtf8(a.sql));
    // Waits both for the change to show and for the status line, since the two come from the same
    // reload.
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.mostra(w) && dizAlterado(linhaDeEstado()); }, kPrazoMs))
        << linhaDeEstado().toStdString();

    // In "the current row deleted", key 5 disappears and the current row becomes 6. In every other
    // case it stays 5.
    EXPECT_EQ(linhaAtual(), a.linha);
    // The grid's highlighted row must be the query's current record after the reload.
    EXPECT_EQ(grade()->currentIndex().row(), w.linhas().currentRow());
    EXPECT_EQ(grade()->selectedIndex(), test::cPeso2);
    EXPECT_TRUE(grade()->hasFocus()) << "the reload takes no focus";
    // The extra wait lets any second reload happen before counting, so the count of exactly one
    // means no repeat.
    QTest::qWait(2 * AcompanhamentoLote::kIntervaloMs);
    EXPECT_EQ(recargas.count(), 1) << "one change, one reload";
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

QString botao(const TF_CarcacaPesagem &w, const char *nome)
{
    return w.findChild<QToolButton *>(QLatin1String(nome))->text();
}
QString texto(const TF_CarcacaPesagem &w, const char *nome)
{
    return w.findChild<ui::DbText *>(QLatin1String(nome))->text();
}

INSTANTIATE_TEST_SUITE_P(
    Alteracoes, OutraEstacaoTest,
    ::testing::Values(
        Alteracao{"weight", "update novra_pec.carcaca_pesagem set peso1 = 150 where id_carcaca_pesagem = 3",
                  5,
                  [](const TF_CarcacaPesagem &w) {
                      // Numbers are formatted with a comma for decimals and a dot for thousands.
                      // The weight shows as "150,00", and DBText2 must show "1.408,50".
                      return celulaDe(w, 3, test::cPeso1) == QStringLiteral("150,00") &&
                             texto(w, "DBText2") == QStringLiteral("1.408,50");
                  }},
        Alteracao{
            "new rows",
            "insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, "
            "id_especie_gado, id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, origem) "
            "select 1, 11 + 2 * n, 12 + 2 * n, 0, 0, 1, 11, 1, 1, 'M' from generate_series(1, 2) n",
            5,
            [](const TF_CarcacaPesagem &w) {
                // generate_series(1, 2) inserts carcasses 13/14 and 15/16 (11+2n and 12+2n). With
                // the six rows implied by the delete cases (6 − 1 = 5), the count becomes 8.
                return w.linhas().recordCount() == 8 && texto(w, "DBText1") == QStringLiteral("8");
            }},
        Alteracao{"row deleted", "delete from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 4", 5,
                  [](const TF_CarcacaPesagem &w) { return w.linhas().recordCount() == 5; }},
        Alteracao{"the current row deleted",
                  "delete from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 5", 6,
                  [](const TF_CarcacaPesagem &w) { return w.linhas().recordCount() == 5; }},
        Alteracao{"closed",
                  "update novra_pec.lote_abate set data_encerramento = localtimestamp(0), "
                  "usuario_encerramento = 'OUTRA' where id_lote_abate = 1",
                  5,
                  [](const TF_CarcacaPesagem &w) {
                      // Closing the lot relabels the button and makes the whole grid read-only.
                      return botao(w, "SpeedButton3") == QStringLiteral("Li&berar") &&
                             w.findChild<ui::DataGrid *>(QStringLiteral("DBGrid1"))->isReadOnly();
                  }},
        Alteracao{"import mark",
                  "update novra_pec.lote_abate set pesagens_importadas = 1 where id_lote_abate = 1", 5,
                  [](const TF_CarcacaPesagem &w) {
                      // The import mark relabels the import button and locks the Peso1 column.
                      return botao(w, "bImportarCarcaca") == QStringLiteral("&Desfazer Importação") &&
                             !w.findChild<ui::DataGrid *>(QStringLiteral("DBGrid1"))
                                  ->tableModel()
                                  ->isColumnEditable(test::cPeso1);
                  }},
        Alteracao{"dead counts",
                  "update novra_pec.lote_abate set qtde_mortos_viagem = 1, qtde_mortos_sequestro = 0 "
                  "where id_lote_abate = 1",
                  5, [](const TF_CarcacaPesagem &) { return true; }}),
    [](const ::testing::TestParamInfo<Alteracao> &info) {
        // Test names may hold only letters, digits and underscores, so "the current row deleted"
        // becomes "the_current_row_deleted".
        QString nome = QString::fromLatin1(info.param.nome);
        nome.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return nome.toStdString();
    });

// --- a row being typed is never overwritten ------------------------------------------------------

TEST_F(AcompanhamentoTest, TheReloadWaitsForTheRowBeingTypedToBeSaved)
{
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    // Row 3 here is the record with key 3, as the later database checks on id 3 show.
    vaiPara(3, test::cPeso1);
    QSignalSpy recargas(&w.linhas(), &db::Query::opened);
    test::typeText(QStringLiteral("121"));
    ASSERT_TRUE(grade()->isEditing());

    // The change hits key 5, not the row being typed, yet the reload still waits.
    naOutraEstacao(
        QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = 150 where id_carcaca_pesagem = 5"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return linhaDeEstado().contains(QStringLiteral("será atualizada quando a linha em edição")); },
        kPrazoMs))
        << linhaDeEstado().toStdString();
    // Three of the class's wait periods pass with no reload, showing the reload is held, not just
    // slow.
    QTest::qWait(3 * AcompanhamentoLote::kEsperaMs);
    EXPECT_EQ(recargas.count(), 0);
    EXPECT_TRUE(grade()->isEditing()) << "the cell editor stays open";
    // "85,00" is the value before the other station's change.
    EXPECT_EQ(celula(5, test::cPeso1), QStringLiteral("85,00")) << "not reloaded yet";

    // Enter goes on to Peso2: the row is still in edit, the reload still waits.
    test::typeKey(Qt::Key_Return);
    QTest::qWait(3 * AcompanhamentoLote::kEsperaMs);
    EXPECT_EQ(recargas.count(), 0);
    EXPECT_EQ(w.linhas().state(), db::Query::State::Edit);
    // The typed 121 is still in the query's edit buffer.
    EXPECT_EQ(w.linhas().fieldByName(QStringLiteral("PESO1")).asFloat(), 121) << "the typed weight is kept";

    test::typeText(QStringLiteral("119"));
    // Leaving the row saves both weights first. Only then does the reload bring in key 5's 150.
    test::typeKey(Qt::Key_Return); // leaves the row: saved, then the reload
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return celula(5, test::cPeso1) == QStringLiteral("150,00"); }, kPrazoMs));
    EXPECT_EQ(
        valor(QStringLiteral("select peso1 from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 3")),
        121);
    EXPECT_EQ(
        valor(QStringLiteral("select peso2 from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 3")),
        119);
    EXPECT_EQ(celula(3, test::cPeso1), QStringLiteral("121,00"));
    // The reload keeps the cursor where Enter left it: key 4, column Peso1.
    EXPECT_EQ(linhaAtual(), 4) << "where Enter led";
    EXPECT_EQ(grade()->selectedIndex(), test::cPeso1);
    // Two changes (the other station's and this save) give one reload.
    EXPECT_EQ(recargas.count(), 1);
    EXPECT_TRUE(dizAlterado(linhaDeEstado())) << linhaDeEstado().toStdString();
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(AcompanhamentoTest, TheReloadWaitsForTheRowBeingTypedToBeCancelled)
{
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    vaiPara(3, test::cPeso1);
    test::typeText(QStringLiteral("121"));
    test::typeKey(Qt::Key_Return);
    // A second edit on Peso2 keeps the record in Edit state while the other station writes to it.
    test::typeText(QStringLiteral("11"));
    ASSERT_EQ(w.linhas().state(), db::Query::State::Edit);

    // This time the other station changes the very row being typed.
    naOutraEstacao(
        QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = 150 where id_carcaca_pesagem = 3"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return linhaDeEstado().contains(QStringLiteral("será atualizada quando a linha em edição")); },
        kPrazoMs));
    EXPECT_EQ(w.linhas().fieldByName(QStringLiteral("PESO1")).asFloat(), 121)
        << "the typed row is not overwritten";

    // The first Escape discards the cell's text and the next cancels the row. The loop stops as
    // soon as the query is in Browse, and never presses more than three times.
    for (int i = 0; i < 3 && w.linhas().state() != db::Query::State::Browse; ++i)
        test::typeKey(Qt::Key_Escape); // the cell's text, then the row
    ASSERT_EQ(w.linhas().state(), db::Query::State::Browse);
    // Only after the cancel does the reload bring in the other station's 150.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return celula(3, test::cPeso1) == QStringLiteral("150,00"); }, kPrazoMs));
    EXPECT_EQ(linhaAtual(), 3);
    // 150 in the database shows that the cancelled 121 was never written.
    EXPECT_EQ(
        valor(QStringLiteral("select peso1 from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 3")),
        150)
        << "the cancelled row wrote nothing";
    EXPECT_TRUE(dizAlterado(linhaDeEstado())) << linhaDeEstado().toStdString();
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(AcompanhamentoTest, TheReloadWaitsForADialogAboveTheWindow)
{
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    // The probe tells the test when the notification has arrived, since there is no status text to
    // wait on under the dialog.
    escuta();
    QSignalSpy recargas(&w.linhas(), &db::Query::opened);
    // A modal child makes the window inactive. The reload must wait until the dialog is gone.
    QDialog filho(&w);
    filho.setModal(true);
    filho.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &filho);

    naOutraEstacao(
        QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = 150 where id_carcaca_pesagem = 3"));
    // "1" is lot 1, the lot shown, changed by another session.
    esperaOuvir(QStringLiteral("1"));
    EXPECT_EQ(recargas.count(), 0) << "nothing reloads under a dialog";
    // Closing the dialog lets the held reload run exactly once.
    filho.close();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return celula(3, test::cPeso1) == QStringLiteral("150,00"); }, kPrazoMs));
    EXPECT_EQ(recargas.count(), 1);
}

// --- what does not reload ------------------------------------------------------------------------

TEST_F(AcompanhamentoTest, ChangesToAnotherLotOrByThisSessionDoNotReload)
{
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    vaiPara(5, test::cPeso2);
    escuta();
    QSignalSpy recargas(&w.linhas(), &db::Query::opened);

    // Key 20 is outside lot 1. Its notification carries "9", as checked below.
    naOutraEstacao(
        QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = 150 where id_carcaca_pesagem = 20"));
    naOutraEstacao(QStringLiteral("update novra_pec.lote_abate set data_encerramento = localtimestamp(0) "
                                  "where id_lote_abate = 2"));
    // Waiting for the last payload, lot 2's closing, also covers the earlier one for lot 9.
    esperaOuvir(QStringLiteral("2"));
    EXPECT_TRUE(m_ouvidas.contains(QStringLiteral("9")));
    // This session's own change: the window that makes one reloads by itself.
    exec(QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = 150 where id_carcaca_pesagem = 3"));
    // "1*" is lot 1 notified by this very session, so the window must ignore it.
    esperaOuvir(QStringLiteral("1*"));

    EXPECT_EQ(recargas.count(), 0);
    EXPECT_EQ(linhaDeEstado(), QString());
    // The grid still shows the old 98,20 because nothing reloaded. The database already holds 150.
    EXPECT_EQ(celula(3, test::cPeso1), QStringLiteral("98,20"));
    EXPECT_EQ(linhaAtual(), 5);
}

// --- two windows of one run share its session -----------------------------------------------------

TEST_F(AcompanhamentoTest, AWeightSavedInOneWindowShowsInTheOtherWindowOfTheSameRun)
{
    TF_CarcacaPesagem &a = abre();
    escolheLote(1);
    // A second window in the same run and session, kept in the fixture so TearDown destroys it.
    m_janela2 = std::make_unique<TF_CarcacaPesagem>();
    TF_CarcacaPesagem &b = *m_janela2;
    b.show();
    // Setting NumEdit1 to 1 and calling Atualizar makes window b show lot 1 too.
    b.findChild<framework::TNumEdit *>(QStringLiteral("NumEdit1"))->setValue(1);
    b.Atualizar();
    // Typing goes to the active window, so a must be active before the keys are sent.
    a.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&a));
    QSignalSpy recargasA(&a.linhas(), &db::Query::opened);
    QSignalSpy recargasB(&b.linhas(), &db::Query::opened);

    vaiPara(3, test::cPeso1);
    test::typeText(QStringLiteral("121"));
    test::typeKey(Qt::Key_Return);
    test::typeText(QStringLiteral("119"));
    test::typeKey(Qt::Key_Return);
    // Both weights are saved from a; b must show them on its own.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return celulaDe(b, 3, test::cPeso1) == QStringLiteral("121,00"); }, kPrazoMs));
    EXPECT_EQ(celulaDe(b, 3, test::cPeso2), QStringLiteral("119,00"));
    QTest::qWait(2 * AcompanhamentoLote::kIntervaloMs);
    EXPECT_EQ(recargasA.count(), 0) << "the window where the weight was typed does not reload";
    EXPECT_EQ(recargasB.count(), 1);
    // b names the source as another window, not another station.
    EXPECT_TRUE(linhaDeEstado(b).startsWith(QStringLiteral("Lote alterado em outra janela às ")))
        << linhaDeEstado(b).toStdString();
    EXPECT_EQ(linhaDeEstado(a), QString());
    // linhaAtual reads window a, which ends on key 4 after the second Enter.
    EXPECT_EQ(linhaAtual(), 4);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

// --- a window that no longer listens says so --------------------------------------------------------

TEST_F(AcompanhamentoTest, AWindowWhoseSessionEndsSaysThatItNoLongerFollowsTheLot)
{
    abre();
    escolheLote(1);
    EXPECT_EQ(linhaDeEstado(), QString());
    // The backend pid of the window's own connection, so that session can be ended from outside.
    const int pid = test::scalar(m_db->db(), QStringLiteral("select pg_backend_pid()")).toInt();
    // Terminated from the other station's session, because a backend is ended here without the
    // window issuing any query.
    test::exec(m_outra, QStringLiteral("select pg_terminate_backend(?)"), {pid});
    // Nothing is asked of the server: the window sees the connection close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return linhaDeEstado() == AcompanhamentoLote::textoConexaoPerdida(); },
                                AcompanhamentoLote::kVigiaMs + kPrazoMs))
        << linhaDeEstado().toStdString();
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(AcompanhamentoTest, AConnectionThatStopsListeningListensAgainAndReloads)
{
    abre();
    escolheLote(1);
    vaiPara(5, test::cPeso2);
    // Something stops the session's listening behind the window's back; meanwhile a change
    // goes unheard.
    ASSERT_TRUE(m_db->db().driver()->unsubscribeFromNotification(AcompanhamentoLote::kCanal));
    // Committed while the window's session is not subscribed, so this notification is never heard.
    naOutraEstacao(
        QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = 150 where id_carcaca_pesagem = 3"));
    // Allows one kVigiaMs period beyond the usual deadline. The window must find it stopped
    // listening, subscribe again and reload to catch up on the change it missed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return celula(3, test::cPeso1) == QStringLiteral("150,00"); },
                                AcompanhamentoLote::kVigiaMs + kPrazoMs));
    // The channel is back in the driver's subscriptions.
    EXPECT_TRUE(m_db->db().driver()->subscribedToNotifications().contains(AcompanhamentoLote::kCanal));
    EXPECT_EQ(linhaAtual(), 5);
    // Catching up after listening again leaves the status line empty.
    EXPECT_EQ(linhaDeEstado(), QString()) << "listening again, nothing to report";

    // A second change is then heard the normal way and does report a change on the status line.
    naOutraEstacao(
        QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = 151 where id_carcaca_pesagem = 3"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return celula(3, test::cPeso1) == QStringLiteral("151,00"); }, kPrazoMs));
    EXPECT_TRUE(dizAlterado(linhaDeEstado())) << linhaDeEstado().toStdString();
}

} // namespace
