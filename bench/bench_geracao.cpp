// pesagem-bench-geracao: how long generating a run of carcasses takes beside the least it could
// take. A throw-away private PostgreSQL with the demonstration data; the run generates 500
// animals on lot 2 with a side-A and a side-B address, both checked before every row. The floor
// is what any generation must do: the run's own 500 single-row inserts and 500 slaughter-record
// updates with the same values, each committed, on the same server, through statements
// prepared once. Each is measured three times a pass, alternately, on fresh addresses; the best
// of each (the machine may be busy with other work meanwhile) is printed as
//     BENCH generate_500 fase=<vazio|ano> rodada=<n> measure_ms=<run> floor_ms=<floor> ratio=<run/floor>
// The same runs are also printed beside that floor on libpq's own calls (generate_500_libpq,
// no target), the path the module's layer takes. On the copy that holds a year of slaughter (bench/Bench.h)
// the runs go to addresses that the year filled (each already pointed at by some 480 rows, which the address
// rules count), the floor to fresh ones as before.
#include "bench/Bench.h"
#include "platform/db/Database.h"
#include "platform/db/PgConnection.h"
#include "platform/pgserver/PrivateServer.h"
#include "tools/ServidorDescartavel.h"
#include "weighing/generation/GeracaoCarcacas.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

using pesagem::pgserver::PrivateServer;
namespace geracao = pesagem::weighing::geracao;

namespace {

constexpr int kAnimais = 500;
constexpr int kRepeticoes = 3;

void executa(QSqlQuery &q)
{
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
}

void executa(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
}

/// Two fresh collective addresses of company 1 (chambers 1 and 2) with room for everything.
std::pair<int, int> novosEnderecos(const QSqlDatabase &db)
{
    static int proximo = 1380;
    const int a = proximo++;
    const int b = proximo++;
    executa(db, QStringLiteral(
                    "insert into novra_mat.endereco_almoxarifado (id_endereco_almoxarifado, descricao, "
                    "codigo_almoxarifado, id_camara, tipo_endereco, numero_posicoes, alocado, "
                    "modo_armazenagem, permite_misturar_produtos, ativo, situacao) values "
                    "(%1, 'BENCH A %1', 1, 1, 'C', 100000, 0, 'C', 1, 1, 'L'), "
                    "(%2, 'BENCH B %2', 1, 2, 'C', 100000, 0, 'C', 1, 1, 'L')")
                    .arg(a)
                    .arg(b));
    return {a, b};
}

/// The lot's highest carcass number, read before a floor's rows are timed: the floor numbers on
/// from it, as the run does (a number is unique in its lot), without reading it per row.
int maiorNumero(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(GREATEST(CARCACA1, CARCACA2)), 0)"
                               "  FROM NOVRA_PEC.CARCACA_PESAGEM WHERE ID_LOTE_ABATE = 2")) ||
        !q.next())
        throw std::runtime_error(q.lastError().text().toStdString());
    return q.value(0).toInt();
}

/// The floor: the run's own insert and slaughter-record update, with the same values bound,
/// prepared once and each committed; no checks, no numbering (on from the lot's highest number,
/// read once before).
double piso(const QSqlDatabase &db)
{
    const auto [a, b] = novosEnderecos(db);
    QSqlQuery insere(db);
    if (!insere.prepare(QStringLiteral(
            "INSERT INTO NOVRA_PEC.CARCACA_PESAGEM"
            "  (ID_CARCACA_PESAGEM, ID_CLASSIFICACAO_PESAGEM, CARCACA1, CARCACA2, PESO1, PESO2,"
            "   ID_QUALIDADE_CARCACA, ID_TIPIFICACAO_GADO, ID_LOTE_ABATE, ID_ESPECIE_GADO, "
            "ID_TIPIFICACAO_CARCACA,"
            "   ID_ENDERECO_ALMOXARIFADO, ORIGEM, MODIFICADO, TARA, ID_OCORRENCIA_ABATE, NOME_TERMINAL,"
            "   ID_ENDERECO_ALMOXARIFADO_B, ID_TIPIFICACAO_GADO_B)"
            " VALUES ((SELECT nextval('NOVRA_PEC.SQ_CARCACA_PESAGEM') SEQUENCIAL), ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?,"
            "   ?, ?, ?, ?, ?, ?, ?, ?)"
            " RETURNING ID_CARCACA_PESAGEM")))
        throw std::runtime_error(insere.lastError().text().toStdString());
    QSqlQuery atualiza(db);
    if (!atualiza.prepare(QStringLiteral(
            "UPDATE NOVRA_PEC.REGISTRO_ABATE"
            "   SET ID_QUALIDADE = ?, ID_TIPIFICACAO = ?, ID_TIPIFICACAO_B = ?, ID_ENDERECO_ALMOXARIFADO = ?,"
            "       ID_ENDERECO_ALMOXARIFADO_B = ?, ID_ESPECIE = ?,"
            "       DATA_PESAGEM_BANDA_A = date_trunc('second', clock_timestamp()::timestamp),"
            "       DATA_PESAGEM_BANDA_B = date_trunc('second', clock_timestamp()::timestamp)"
            " WHERE ID_CARCACA_PESAGEM = ?")))
        throw std::runtime_error(atualiza.lastError().text().toStdString());
    int n = maiorNumero(db);
    QElapsedTimer relogio;
    relogio.start();
    for (int i = 0; i < kAnimais; ++i) {
        const QVariantList valores{11.0,      double(++n), double(++n), 0.0,
                                   0.0,       1.0,         1.0,         2.0,
                                   1.0,       1.0,         double(a),   QStringLiteral("M"),
                                   0.0,       2.5,         QVariant(),  QStringLiteral("BENCH"),
                                   double(b), 2.0};
        for (int v = 0; v < valores.size(); ++v)
            insere.bindValue(v, valores[v]);
        executa(insere);
        if (!insere.next())
            throw std::runtime_error("insert returned no key");
        const double id = insere.value(0).toDouble();
        insere.finish();
        const QVariantList registro{1.0, 1.0, 2.0, double(a), double(b), 1.0, id};
        for (int v = 0; v < registro.size(); ++v)
            atualiza.bindValue(v, registro[v]);
        executa(atualiza);
    }
    return double(relogio.nsecsElapsed()) / 1e6;
}

/// The same floor on libpq's own calls, the path the module's layer takes: the insert and the
/// update prepared once (PQprepare) and run with their values apart from the text
/// (PQexecPrepared), each committed.
double pisoLibpq(const QSqlDatabase &db)
{
    const auto [a, b] = novosEnderecos(db);
    PGconn *conn = pesagem::db::pgConnection(db);
    if (!conn)
        throw std::runtime_error("a conexão não é do PostgreSQL");
    auto confere = [](PGresult *r, ExecStatusType esperado) {
        const bool ok = PQresultStatus(r) == esperado;
        const std::string erro = ok ? std::string() : PQresultErrorMessage(r);
        PQclear(r);
        if (!ok)
            throw std::runtime_error(erro);
    };
    static int serie = 0;
    const QByteArray nomeInsere = "bench_insere_" + QByteArray::number(++serie);
    const QByteArray nomeAtualiza = "bench_atualiza_" + QByteArray::number(serie);
    confere(
        PQprepare(conn, nomeInsere.constData(),
                  "INSERT INTO NOVRA_PEC.CARCACA_PESAGEM"
                  "  (ID_CARCACA_PESAGEM, ID_CLASSIFICACAO_PESAGEM, CARCACA1, CARCACA2, PESO1, PESO2,"
                  "   ID_QUALIDADE_CARCACA, ID_TIPIFICACAO_GADO, ID_LOTE_ABATE, ID_ESPECIE_GADO,"
                  "   ID_TIPIFICACAO_CARCACA, ID_ENDERECO_ALMOXARIFADO, ORIGEM, MODIFICADO, TARA,"
                  "   ID_OCORRENCIA_ABATE, NOME_TERMINAL, ID_ENDERECO_ALMOXARIFADO_B, ID_TIPIFICACAO_GADO_B)"
                  " VALUES ((SELECT nextval('NOVRA_PEC.SQ_CARCACA_PESAGEM') SEQUENCIAL), $1, $2, $3, $4, $5,"
                  "   $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18)"
                  " RETURNING ID_CARCACA_PESAGEM",
                  18, nullptr),
        PGRES_COMMAND_OK);
    confere(
        PQprepare(conn, nomeAtualiza.constData(),
                  "UPDATE NOVRA_PEC.REGISTRO_ABATE"
                  "   SET ID_QUALIDADE = $1, ID_TIPIFICACAO = $2, ID_TIPIFICACAO_B = $3,"
                  "       ID_ENDERECO_ALMOXARIFADO = $4, ID_ENDERECO_ALMOXARIFADO_B = $5, ID_ESPECIE = $6,"
                  "       DATA_PESAGEM_BANDA_A = date_trunc('second', clock_timestamp()::timestamp),"
                  "       DATA_PESAGEM_BANDA_B = date_trunc('second', clock_timestamp()::timestamp)"
                  " WHERE ID_CARCACA_PESAGEM = $7",
                  7, nullptr),
        PGRES_COMMAND_OK);
    int n = maiorNumero(db);
    const QByteArray ea = QByteArray::number(a);
    const QByteArray eb = QByteArray::number(b);
    QElapsedTimer relogio;
    relogio.start();
    for (int i = 0; i < kAnimais; ++i) {
        const QByteArray c1 = QByteArray::number(++n);
        const QByteArray c2 = QByteArray::number(++n);
        const char *valores[] = {"11",
                                 c1.constData(),
                                 c2.constData(),
                                 "0",
                                 "0",
                                 "1",
                                 "1",
                                 "2",
                                 "1",
                                 "1",
                                 ea.constData(),
                                 "M",
                                 "0",
                                 "2.5",
                                 nullptr,
                                 "BENCH",
                                 eb.constData(),
                                 "2"};
        PGresult *r = PQexecPrepared(conn, nomeInsere.constData(), 18, valores, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1)
            confere(r, PGRES_TUPLES_OK);
        const QByteArray id(PQgetvalue(r, 0, 0));
        PQclear(r);
        const char *registro[] = {"1", "1", "2", ea.constData(), eb.constData(), "1", id.constData()};
        confere(PQexecPrepared(conn, nomeAtualiza.constData(), 7, registro, nullptr, nullptr, 0),
                PGRES_COMMAND_OK);
    }
    const double ms = double(relogio.nsecsElapsed()) / 1e6;
    confere(PQexec(conn, ("DEALLOCATE " + nomeInsere).constData()), PGRES_COMMAND_OK);
    confere(PQexec(conn, ("DEALLOCATE " + nomeAtualiza).constData()), PGRES_COMMAND_OK);
    return ms;
}

/// Two addresses of company 1 that the year filled: side A and side B of the year's rows (each
/// run takes the next pair). They are walked through company 1's chambers of the year (H01, H04,
/// H07, ...: chamber c belongs to company (c - 1) % 3 + 1, and has addresses 100000 + (c - 1) * 50
/// + 1 to + 50), passing over every 25th address, which keeps a single product, and the
/// sequestration chambers (every tenth).
std::pair<int, int> enderecosDoAno()
{
    static int camara = 1;
    static int endereco = 0;
    const auto seguinte = [] {
        for (;;) {
            if (++endereco > 50) {
                endereco = 1;
                camara += 3;
            }
            if (camara > 40)
                throw std::runtime_error(
                    "the year's chambers of company 1 have no more addresses for the runs");
            if (endereco % 25 != 0 && camara % 10 != 0)
                return 100000 + (camara - 1) * 50 + endereco;
        }
    };
    const int a = seguinte();
    const int b = seguinte();
    return {a, b};
}

/// The run, as the generation window starts it, on the addresses `enderecos`.
double medida(std::pair<int, int> enderecos)
{
    const auto [a, b] = enderecos;
    geracao::Pedido p;
    p.lote = 2;
    p.empresa = 1;
    p.quantidade = kAnimais;
    // Company 1 confirms its dead animals: no head-left check (lot 2 received 6 head).
    p.informarMortos = 1;
    p.especie = 1;
    p.tipificacaoA = 1;
    p.tipificacaoB = 2;
    p.tipificacaoCarcaca = 1;
    p.qualidade = 1;
    p.enderecoA = a;
    p.enderecoB = b;
    p.inicio = QDateTime::currentDateTime();
    p.termino = p.inicio;
    p.tara = 2.5;
    p.terminal = QStringLiteral("BENCH");
    QElapsedTimer relogio;
    relogio.start();
    if (geracao::gera(p, {}) != kAnimais)
        throw std::runtime_error("the run generated fewer rows");
    return double(relogio.nsecsElapsed()) / 1e6;
}

double melhor(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const char *programa = "pesagem-bench-geracao";
    return pesagem::bench::executa(
        programa, argc, argv, {},
        [](pesagem::tools::ServidorDescartavel &, const pesagem::bench::Passagem &passagem) {
            const QSqlDatabase &db = passagem.db;
            std::vector<double> pisos, pisosLibpq, medidas;
            for (int i = 0; i < kRepeticoes; ++i) {
                pisos.push_back(piso(db));
                medidas.push_back(medida(passagem.fase == pesagem::bench::Fase::Ano ? enderecosDoAno()
                                                                                    : novosEnderecos(db)));
                pisosLibpq.push_back(pisoLibpq(db));
            }
            pesagem::bench::imprime("generate_500", passagem, melhor(medidas), melhor(pisos));
            // The same runs beside the floor on libpq's own calls (no target): what the checks and
            // the layer add where the floor above, through Qt's driver, sends every run as an
            // EXECUTE text for the server to parse.
            pesagem::bench::imprime("generate_500_libpq", passagem, melhor(medidas), melhor(pisosLibpq));
        });
}
