// The statements of the module against a database that holds history: a few thousand rows of
// past slaughter (bench/historico_abate.sql at a small size) are loaded into the clone, the
// server is told to explain every statement it runs on the module's connection (auto_explain,
// nested statements of triggers and routines included, its plans sent to the client as
// notices), and the operators' work is done as the windows and units do it: the weighing
// window on a lot, the lot lookup, a weight saved, rows moved, generation with its address
// checks and lists, a file imported and undone, a lot closed with its dead-animal count and
// reopened, the report. The statements checked are those the code runs, whatever unit builds
// them. A statement fails the test when its plan reads a table that grows with the past
// (one the history fills with 100 rows or more; reference tables hold fewer) sequentially, or
// walks a whole index of one without a condition. The server plans with sequential scans,
// hash joins and merge joins disabled, so that the small size of the tables here does not
// hide what it would do at a real plant, where reading a whole table costs more than any
// lookup: what remains is a plan in which every large table is reached through an index from
// the rows the statement starts from, and a whole read that remains has no index to answer it.
#include "framework/C_NumEdit.h"
#include "platform/db/Database.h"
#include "platform/db/PgConnection.h"
#include "platform/db/Query.h"
#include "platform/db/TempQuery.h"
#include "platform/db/Vendor.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"
#include "tests/support/JanelaPesagemTeste.h"
#include "tests/support/ModuleWindowTest.h"
#include "weighing/generation/EnderecoPesagem.h"
#include "weighing/generation/GeracaoCarcacas.h"
#include "weighing/import/ArquivoBalanca.h"
#include "weighing/import/ImportacaoArquivo.h"
#include "weighing/import/LeiauteImportacao.h"
#include "weighing/import/U_CarcacaPesagemConfigurar.h"
#include "weighing/lot/ConsultasPesagem.h"
#include "weighing/report/RomaneioAbate.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <libpq-fe.h>

#include <memory>
#include <vector>

using namespace pesagem;
using weighing::TF_CarcacaPesagem;

namespace {

/// The plans of every statement the server runs on a connection while the object lives.
class Planos {
public:
    /// `daSessao`: auto_explain is already set up for the session by its role's settings (a
    /// login that is not a superuser may neither load it nor set it).
    explicit Planos(const QSqlDatabase &db, bool daSessao = false)
        : m_db(db), m_conn(db::pgConnection(db)), m_daSessao(daSessao)
    {
        EXPECT_NE(m_conn, nullptr);
        m_anterior = PQsetNoticeReceiver(m_conn, &Planos::recebe, this);
        if (!m_daSessao)
            for (const char *sql :
                 {"LOAD 'auto_explain'", "SET auto_explain.log_min_duration = 0",
                  "SET auto_explain.log_nested_statements = on", "SET auto_explain.log_verbose = on",
                  "SET auto_explain.log_format = 'json'", "SET auto_explain.log_level = 'notice'"})
                test::exec(m_db, QString::fromLatin1(sql));
        for (const char *sql : {"SET client_min_messages = 'notice'", "SET enable_seqscan = off",
                                "SET enable_hashjoin = off", "SET enable_mergejoin = off"})
            test::exec(m_db, QString::fromLatin1(sql));
        m_planos.clear(); // the SETs themselves
    }
    ~Planos()
    {
        if (!m_daSessao)
            test::exec(m_db, QStringLiteral("SET auto_explain.log_min_duration = -1"));
        for (const char *sql : {"RESET enable_seqscan", "RESET enable_hashjoin", "RESET enable_mergejoin",
                                "RESET client_min_messages"})
            test::exec(m_db, QString::fromLatin1(sql));
        PQsetNoticeReceiver(m_conn, m_anterior, m_argAnterior);
    }
    Planos(const Planos &) = delete;
    Planos &operator=(const Planos &) = delete;

    /// A node of a plan that reads a large table whole.
    struct Varredura {
        QString consulta;
        QString no;
        QString tabela;
    };

    /// The whole reads of the tables in `grandes` ("schema.table") among the plans so far.
    std::vector<Varredura> varreduras(const QSet<QString> &grandes) const
    {
        std::vector<Varredura> achadas;
        for (const QJsonObject &p : m_planos)
            procura(p.value(QStringLiteral("Plan")).toObject(),
                    p.value(QStringLiteral("Query Text")).toString(), grandes, achadas);
        return achadas;
    }
    /// The distinct statements explained so far.
    int consultas() const
    {
        QSet<QString> textos;
        for (const QJsonObject &p : m_planos)
            textos.insert(p.value(QStringLiteral("Query Text")).toString());
        return int(textos.size());
    }
    /// Whether a statement explained so far contains `trecho`.
    bool explicou(const QString &trecho) const
    {
        for (const QJsonObject &p : m_planos)
            if (p.value(QStringLiteral("Query Text")).toString().contains(trecho, Qt::CaseInsensitive))
                return true;
        return false;
    }

private:
    static void recebe(void *arg, const PGresult *res)
    {
        auto *self = static_cast<Planos *>(arg);
        const QString mensagem = QString::fromUtf8(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY));
        const qsizetype plano = mensagem.indexOf(QStringLiteral("plan:\n"));
        if (plano < 0) {
            if (self->m_anterior)
                self->m_anterior(self->m_argAnterior, res);
            return;
        }
        QJsonParseError erro;
        const QJsonDocument doc = QJsonDocument::fromJson(mensagem.mid(plano + 6).toUtf8(), &erro);
        EXPECT_EQ(erro.error, QJsonParseError::NoError) << mensagem.toStdString();
        self->m_planos.push_back(doc.object());
    }

    static void procura(const QJsonObject &no, const QString &consulta, const QSet<QString> &grandes,
                        std::vector<Varredura> &achadas)
    {
        const QString tipo = no.value(QStringLiteral("Node Type")).toString();
        const QString tabela = no.value(QStringLiteral("Schema")).toString() + u'.' +
                               no.value(QStringLiteral("Relation Name")).toString();
        const bool inteira =
            tipo == QLatin1String("Seq Scan") ||
            ((tipo == QLatin1String("Index Scan") || tipo == QLatin1String("Index Only Scan")) &&
             !no.contains(QStringLiteral("Index Cond")));
        if (inteira && grandes.contains(tabela))
            achadas.push_back({consulta, tipo, tabela});
        for (const QJsonValue &filho : no.value(QStringLiteral("Plans")).toArray())
            procura(filho.toObject(), consulta, grandes, achadas);
    }

    QSqlDatabase m_db;
    PGconn *m_conn;
    bool m_daSessao;
    PQnoticeReceiver m_anterior = nullptr;
    void *m_argAnterior = nullptr;
    std::vector<QJsonObject> m_planos;
};

class PlanosTest : public test::ModuleWindowTest {
protected:
    PlanosTest() : ModuleWindowTest(QStringLiteral("planos_host")) {}

    void SetUp() override
    {
        ModuleWindowTest::SetUp();
        // 25 slaughter days of 40 lots of 5 animals over the three companies, 6 chambers of 10
        // addresses: 1,000 lots, 5,000 weighing rows, their records, import records, quarters.
        test::testServer().runSqlFile(
            m_db->name(), QStringLiteral(PESAGEM_SOURCE_DIR "/bench/historico_abate.sql"),
            {QStringLiteral("dias=25"), QStringLiteral("lotes=40"), QStringLiteral("animais=5"),
             QStringLiteral("camaras=6"), QStringLiteral("enderecos=10")});
        // Questions Yes, everything else OK.
        responde = [](const ui::DialogRecord &r) {
            return r.kind == ui::MsgKind::Confirmation ? ui::Button::Yes : ui::Button::Ok;
        };
    }
    void TearDown() override
    {
        m_janela.reset();
        ModuleWindowTest::TearDown();
    }

    /// The tables of the module's schemas that hold 100 rows or more.
    QSet<QString> tabelasGrandes() const
    {
        QSet<QString> grandes;
        QSqlQuery q =
            test::exec(m_db->db(), QStringLiteral("select n.nspname || '.' || c.relname from pg_class c"
                                                  "  join pg_namespace n on n.oid = c.relnamespace"
                                                  " where c.relkind = 'r' and n.nspname like 'novra%' "
                                                  "   and c.reltuples >= 100"));
        while (q.next())
            grandes.insert(q.value(0).toString());
        return grandes;
    }

    /// Fails with every whole read of a large table, once for each statement that does it.
    void confere(const Planos &planos, const QSet<QString> &grandes) const
    {
        QSet<QString> ditas;
        for (const Planos::Varredura &v : planos.varreduras(grandes)) {
            const QString falha =
                v.no + QStringLiteral(" on ") + v.tabela + QStringLiteral(" in:\n") + v.consulta;
            if (!ditas.contains(falha))
                ADD_FAILURE() << falha.toStdString();
            ditas.insert(falha);
        }
        EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
    }

    TF_CarcacaPesagem &abreNoLote(double lote)
    {
        if (!m_janela) {
            m_janela = std::make_unique<TF_CarcacaPesagem>();
            m_janela->show();
        }
        test::poeLote(*m_janela, lote);
        return *m_janela;
    }
    QToolButton *botao(const char *nome) const
    {
        return m_janela->findChild<QToolButton *>(QString::fromLatin1(nome));
    }
    QVariant valor(const QString &sql) const { return test::scalar(m_db->db(), sql); }

    /// The module's connection, whose plans are read: the clone's own (the superuser's, whom
    /// row-level security does not bind), or, with `operador`, a session of the operator's login,
    /// whose statements carry the row-level security of its companies and whose role's settings
    /// load auto_explain.
    QSqlDatabase conexaoDoModulo(bool operador)
    {
        if (!operador)
            return m_db->db();
        for (const char *ajuste :
             {"session_preload_libraries = 'auto_explain'", "auto_explain.log_min_duration = 0",
              "auto_explain.log_nested_statements = on", "auto_explain.log_verbose = on",
              "auto_explain.log_format = 'json'", "auto_explain.log_level = 'notice'"})
            test::exec(m_db->db(), QStringLiteral("ALTER ROLE operador IN DATABASE \"%1\" SET %2")
                                       .arg(m_db->name(), QString::fromLatin1(ajuste)));
        QSqlDatabase db = m_db->openConnection(QStringLiteral("planos_operador"), QStringLiteral("operador"));
        m_database->detach();
        m_database->attach(QStringLiteral("planos_operador"));
        return db;
    }

    void trabalhoDaJanela(bool operador);
    void geracaoEImportacao(bool operador);

    std::unique_ptr<TF_CarcacaPesagem> m_janela;
};

TEST_F(PlanosTest, TheWeighingWindowsWorkReadsNoGrowingTableWhole)
{
    trabalhoDaJanela(false);
}

// As an operator's login, every statement also reads what its row-level security reads.
TEST_F(PlanosTest, TheWeighingWindowsWorkReadsNoGrowingTableWholeWithThePoliciesOn)
{
    trabalhoDaJanela(true);
}

void PlanosTest::trabalhoDaJanela(bool operador)
{
    const QSet<QString> grandes = tabelasGrandes();
    for (const char *t : {"novra_pec.carcaca_pesagem", "novra_pec.registro_abate", "novra_pec.lote_abate",
                          "novra_pcp.estoque_quarteio", "novra_pec.acerto_lote", "novra.log_novra"})
        ASSERT_TRUE(grandes.contains(QString::fromLatin1(t))) << t;
    Planos planos(conexaoDoModulo(operador), operador);

    // The window on lot 1 (today's, of company 1): rows, totals, lot, layout.
    TF_CarcacaPesagem &w = abreNoLote(1);
    ASSERT_EQ(w.linhas().recordCount(), 6);

    // The lot lookup (F3), cancelled.
    {
        int listados = 0;
        ui::ScopedModalRunner lista([&](QWidget *dialogo) {
            auto *query = dialogo->findChild<db::Query *>(QStringLiteral("Query"));
            ASSERT_NE(query, nullptr);
            listados = query->recordCount();
            dialogo->findChild<QToolButton *>(QStringLiteral("B_Cancela"))->click();
        });
        botao("SpeedButton1")->click();
        EXPECT_GT(listados, 0);
    }

    // A weight saved (class lookup, update) and the rows walked (totals at each move).
    db::Query &linhas = w.linhas();
    linhas.moveTo(1);
    linhas.edit();
    linhas.fieldByName(QStringLiteral("PESO1")).setAsFloat(133.3);
    ui::guard([&] { linhas.post(); });
    for (int i = 0; i < linhas.recordCount(); ++i)
        linhas.moveTo(i);

    // The report of the lot.
    EXPECT_EQ(weighing::leRomaneio(1).linhas.size(), 6u);

    // Closed with its dead-animal count (company 1 asks for it), then reopened.
    {
        bool confirmado = false;
        ui::ScopedModalRunner contagem([&](QWidget *janela) {
            janela->show();
            janela->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(janela));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
            confirmado = !janela->isVisible();
            if (janela->isVisible())
                janela->close();
        });
        botao("SpeedButton3")->click();
        EXPECT_TRUE(confirmado);
    }
    EXPECT_EQ(botao("SpeedButton3")->text(), QStringLiteral("Li&berar"));
    botao("SpeedButton3")->click();
    EXPECT_EQ(botao("SpeedButton3")->text(), QStringLiteral("&Encerrar"));

    // The undo of lot 4's import.
    abreNoLote(4);
    ASSERT_EQ(botao("bImportarCarcaca")->text(), QStringLiteral("&Desfazer Importação"));
    botao("bImportarCarcaca")->click();
    EXPECT_EQ(w.linhas().recordCount(), 0);

    // The layout editor, opened and left.
    {
        ui::ScopedModalRunner editor([](QWidget *janela) {
            janela->show();
            QApplication::processEvents();
            janela->close();
        });
        botao("bConfigurarImportacao")->click();
    }

    EXPECT_TRUE(planos.explicou(QStringLiteral("ESTOQUE_QUARTEIO"))) << "the walk's statements are explained";
    EXPECT_TRUE(planos.explicou(QStringLiteral("historico_abertura_camara_item")))
        << "the statements of triggers are explained";
    confere(planos, grandes);
}

TEST_F(PlanosTest, GenerationAndImportReadNoGrowingTableWhole)
{
    geracaoEImportacao(false);
}

TEST_F(PlanosTest, GenerationAndImportReadNoGrowingTableWholeWithThePoliciesOn)
{
    geracaoEImportacao(true);
}

void PlanosTest::geracaoEImportacao(bool operador)
{
    // An address of company 1 that keeps one product, among the year's carcasses still stored.
    test::exec(m_db->db(),
               QStringLiteral("update novra_mat.endereco_almoxarifado set permite_misturar_produtos = 0"
                              " where id_endereco_almoxarifado = 100005"));
    ASSERT_GT(valor(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where data_baixa is null"
                                   " and 100005 in (id_endereco_almoxarifado, id_endereco_almoxarifado_b)"))
                  .toInt(),
              0);
    const QSet<QString> grandes = tabelasGrandes();
    Planos planos(conexaoDoModulo(operador), operador);

    // The address list of today's slaughter for company 1, an address of it, and the checks.
    const QDate hoje = valor(QStringLiteral("select current_date")).toDate();
    EXPECT_FALSE(weighing::endereco::validaEndereco(2, hoje, 1, false, 0).resultado.isEmpty());
    EXPECT_FALSE(weighing::endereco::validaEndereco(2, hoje, 1, true, 100001).resultado.isEmpty());
    {
        weighing::endereco::Validador validador;
        EXPECT_THROW(validador.valida(100005, 1), weighing::endereco::RecusaEndereco);
    }

    // A run of three animals into lot 2, side A and side B in addresses the year filled.
    weighing::geracao::Pedido p;
    p.lote = 2;
    p.empresa = 1;
    p.quantidade = 3;
    p.informarMortos = 1;
    p.especie = 1;
    p.tipificacaoA = 1;
    p.tipificacaoB = 2;
    p.tipificacaoCarcaca = 1;
    p.qualidade = 1;
    p.enderecoA = 100001;
    p.enderecoB = 100002;
    p.inicio = QDateTime::currentDateTime();
    p.termino = p.inicio;
    p.terminal = QStringLiteral("PLANOS");
    EXPECT_EQ(weighing::geracao::gera(p, {}), 3);
    EXPECT_TRUE(weighing::geracao::loteEsgotado(9, 1, 0).isEmpty());

    // Lot 10's sample file, through company 2's fixed-position layout, then undone.
    {
        weighing::ImportacaoArquivo importacao(weighing::carregarLeiaute(2), weighing::contextoDoLote(10, 2));
        importacao.executar(weighing::arquivo::lerArquivo(
            QStringLiteral(PESAGEM_SOURCE_DIR "/database/samples/lote_10_posicoes_fixas.txt")));
    }
    EXPECT_EQ(valor(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 10"))
                  .toInt(),
              4);
    {
        db::TempQuery q;
        q->sql() = weighing::consultas::desfazerImportacao();
        q->paramByName(QStringLiteral("ID_LOTE_ABATE")).setDouble(10);
        db::vendor::execCommitting(*q);
    }

    EXPECT_TRUE(planos.explicou(QStringLiteral("CARCACA_PESAGEM_IMPORTACAO")));
    confere(planos, grandes);
}

TEST_F(PlanosTest, AWeightCorrectedStaysOnItsPageWithoutTouchingTheIndexes)
{
    // Lot 2 gets 300 rows after the year's, written as a run is, page after page.
    test::exec(
        m_db->db(),
        QStringLiteral("insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1,"
                       " peso2, id_especie_gado, id_classificacao_pesagem, id_qualidade_carcaca,"
                       " id_tipificacao_gado, origem)"
                       " select 2, 2 * n - 1, 2 * n, 120, 118, 1, 13, 1, 1, 'M'"
                       "   from generate_series(1, 300) n"));
    TF_CarcacaPesagem &w = abreNoLote(2);
    db::Query &linhas = w.linhas();
    ASSERT_GE(linhas.recordCount(), 300);
    linhas.moveTo(150);
    const QVariant id = linhas.fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).value();
    const QString pagina = QStringLiteral("select (ctid::text::point)[0] from novra_pec.carcaca_pesagem"
                                          " where id_carcaca_pesagem = ?");
    const int antes = test::scalar(m_db->db(), pagina, {id}).toInt();

    // Corrected twice, as an operator does: the row's new versions go on its own page, and no
    // indexed value changes, so that no index gets an entry for them.
    for (const double peso : {121.5, 122.0}) {
        linhas.edit();
        linhas.fieldByName(QStringLiteral("PESO1")).setAsFloat(peso);
        ui::guard([&] { linhas.post(); });
        ASSERT_EQ(linhas.state(), db::Query::State::Browse);
        EXPECT_EQ(test::scalar(m_db->db(), pagina, {id}).toInt(), antes) << peso;
    }
    EXPECT_EQ(test::scalar(
                  m_db->db(),
                  QStringLiteral("select peso1 from novra_pec.carcaca_pesagem where id_carcaca_pesagem = ?"),
                  {id})
                  .toDouble(),
              122.0);
}

} // namespace
