// pesagem-bench-encerramento: how long closing a lot of 1,000 animals takes, with its
// quartering walk, beside the least it could take. A throw-away private PostgreSQL with the
// demonstration data gives lot 2 1,000 rows that go to export (whose destination generates
// the virtual quartering under the demonstration's setting 'E'). The measure is the closing as
// the weighing window runs it (encerramento::encerraOuLibera: the routine, then the walk that
// reads the lot's rows and calls the quartering routine for each); the floor is the same
// routine calls made bare through Qt's SQL driver: the closing routine and one quartering
// call per row, the keys known beforehand. Reopening (the routine and the reversal of each
// row's quartering) is measured the same way. Each is run three times a pass, alternately; medians:
//
//   BENCH close_1000 fase=<vazio|ano> rodada=<n> measure_ms=<x> floor_ms=<y> ratio=<x/y>
//   BENCH reopen_1000 fase=<vazio|ano> rodada=<n> measure_ms=<x> floor_ms=<y> ratio=<x/y>
//
// Measured on the demonstration data and on a copy of it after a year of slaughter, in turns
// (bench/Bench.h).
#include "bench/Bench.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseName.h"
#include "platform/pgserver/PrivateServer.h"
#include "tools/ServidorDescartavel.h"
#include "weighing/closing/EncerramentoLote.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

using pesagem::pgserver::PrivateServer;
namespace encerramento = pesagem::weighing::encerramento;

namespace {

constexpr int kAnimais = 1000;
constexpr int kRepeticoes = 3;
constexpr double kLote = 2;
constexpr double kEmpresa = 1;

/// The keys of the lot's rows.
std::vector<qint64> chaves(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select id_carcaca_pesagem from novra_pec.carcaca_pesagem"
                               " where id_lote_abate = 2 order by 1")))
        throw std::runtime_error(q.lastError().text().toStdString());
    std::vector<qint64> ids;
    while (q.next())
        ids.push_back(q.value(0).toLongLong());
    return ids;
}

double ms(const QElapsedTimer &relogio)
{
    return double(relogio.nsecsElapsed()) / 1e6;
}

/// The closing routine and one quartering call per row (or the reopening and one reversal
/// per row), bare.
double piso(const QSqlDatabase &db, const std::vector<qint64> &ids, bool encerrar)
{
    const QString rotina = encerrar ? QStringLiteral("novra_pec.pkg_lote_abate_encerrar_pesagem")
                                    : QStringLiteral("novra_pec.pkg_lote_abate_liberar_pesagem");
    const QString quarteio = encerrar
                                 ? QStringLiteral("novra_pcp.pkg_quarteio_gera_quarteio_pesagem_carcaca")
                                 : QStringLiteral("novra_pcp.pkg_quarteio_estorna_quart_pesagem_carcaca");
    QElapsedTimer relogio;
    relogio.start();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CALL %1(2, 1)").arg(rotina)))
        throw std::runtime_error(q.lastError().text().toStdString());
    for (const qint64 id : ids)
        if (!q.exec(QStringLiteral("CALL %1(%2, 0)").arg(quarteio).arg(id)))
            throw std::runtime_error(q.lastError().text().toStdString());
    return ms(relogio);
}

/// The closing (or reopening) as the weighing window runs it.
double medida(bool encerrar)
{
    QElapsedTimer relogio;
    relogio.start();
    if (encerramento::encerraOuLibera(
            kLote, kEmpresa, encerrar ? encerramento::Quarteio::Gerar : encerramento::Quarteio::Estornar) !=
        encerramento::Desfecho::Feito)
        throw std::runtime_error("o lote não estava no estado esperado");
    return ms(relogio);
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int contaEstoque(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select count(*) from novra_pcp.estoque_quarteio where id_lote_abate = 2")) ||
        !q.next())
        throw std::runtime_error(q.lastError().text().toStdString());
    return q.value(0).toInt();
}

void medeFase(const pesagem::bench::Passagem &passagem)
{
    const QSqlDatabase &db = passagem.db;
    const std::vector<qint64> ids = chaves(db);
    std::vector<double> fecha, reabre, fechaPiso, reabrePiso;
    for (int i = 0; i < kRepeticoes; ++i) {
        fecha.push_back(medida(true));
        if (contaEstoque(db) != 4 * kAnimais)
            throw std::runtime_error("o encerramento não gerou o estoque de todas as linhas");
        reabre.push_back(medida(false));
        fechaPiso.push_back(piso(db, ids, true));
        reabrePiso.push_back(piso(db, ids, false));
        if (contaEstoque(db) != 0)
            throw std::runtime_error("a liberação não estornou o estoque de todas as linhas");
    }
    pesagem::bench::imprime("close_1000", passagem, mediana(fecha), mediana(fechaPiso));
    pesagem::bench::imprime("reopen_1000", passagem, mediana(reabre), mediana(reabrePiso));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const char *programa = "pesagem-bench-encerramento";
    return pesagem::bench::executa(
        programa, argc, argv,
        [](pesagem::tools::ServidorDescartavel &servidor) {
            // Lot 2 gets kAnimais rows of species 1 going to export (destination 2).
            servidor.server().runSql(QStringLiteral("pesagem"), QStringLiteral(R"(
insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, id_especie_gado,
                                       id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado,
                                       id_endereco_almoxarifado, id_endereco_almoxarifado_b, origem)
select 2, 2 * n - 1, 2 * n, 120 + mod(n, 30), 118 + mod(n, 30), 1, 13, 1, 2, 1301, 1301, 'M'
  from generate_series(1, %1) n)")
                                                                    .arg(kAnimais));
        },
        [](pesagem::tools::ServidorDescartavel &, const pesagem::bench::Passagem &passagem) {
            medeFase(passagem);
        });
}
