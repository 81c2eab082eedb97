// pesagem-bench: how quick the weighing window feels on a big lot. A throw-away private
// PostgreSQL with the demonstration data gets a lot of 2,000 animals (lot 2); the benchmarks
// then reload that lot in the window (what every refresh does) and save one corrected weight
// (what the operator does all day).
#include "framework/C_NumEdit.h"
#include "framework/C_PesquisaGlobal5.h"
#include "framework/PesquisaCompartilhada.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/pgserver/PrivateServer.h"
#include "platform/ui/Guard.h"
#include "weighing/U_CarcacaPesagem.h"

#include <QApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using pesagem::pgserver::PrivateServer;

namespace {

constexpr int kAnimais = 2000;
pesagem::weighing::TF_CarcacaPesagem *g_janela = nullptr;

void recarregaLote(benchmark::State &state)
{
    for (auto _ : state) {
        g_janela->B_LocalizaClick();
        benchmark::DoNotOptimize(g_janela->MainTable->recordCount());
    }
    state.counters["linhas"] = g_janela->MainTable->recordCount();
}
BENCHMARK(recarregaLote)->Unit(benchmark::kMillisecond);

void gravaPeso(benchmark::State &state)
{
    double peso = 100;
    g_janela->MainTable->moveTo(kAnimais / 2);
    for (auto _ : state) {
        g_janela->MainTable->edit();
        g_janela->MainTable->fieldByName(QStringLiteral("PESO1")).setAsFloat(peso);
        g_janela->MainTable->post();
        peso = peso == 100 ? 101 : 100;
    }
}
BENCHMARK(gravaPeso)->Unit(benchmark::kMillisecond);

void moveLinha(benchmark::State &state)
{
    int linha = 0;
    for (auto _ : state) {
        g_janela->MainTable->moveTo(linha);
        linha = (linha + 1) % kAnimais;
    }
}
BENCHMARK(moveLinha)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir dir(QStringLiteral("/tmp/pesagem-bench-XXXXXX"));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    PrivateServer server(dir.path() + QStringLiteral("/db"), PrivateServer::Mode::Tests);
    server.start();
    server.createEnterpriseDatabase(QStringLiteral("pesagem"), true);
    // Lot 2 gets kAnimais rows of species 1, class of 200 to 300 kg, quality 1, destination 1.
    server.runSql(QStringLiteral("pesagem"),
                  QStringLiteral("insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, "
                                 "id_especie_gado, id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, origem) "
                                 "select 2, 2 * n - 1, 2 * n, 120, 118, 1, "
                                 "(select id_classificacao_pesagem from novra_pec.classificacao_pesagem where id_especie_gado = 1 "
                                 "and codigo_empresa = 1 and 238 between peso_inicial and peso_final limit 1), 1, 1, 'M' "
                                 "from generate_series(1, %1) n")
                      .arg(kAnimais));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench"));
        db.setHostName(server.socketDir());
        db.setPort(server.port());
        db.setDatabaseName(QStringLiteral("pesagem"));
        db.setUserName(QStringLiteral("operador"));
        if (!db.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
            return 1;
        }
        QSqlQuery(db).exec(QStringLiteral("SET DateStyle TO ISO, DMY"));
        QSqlQuery(db).exec(QStringLiteral("CALL novra.pkg_novra_set_empresa(1)"));
        {
            pesagem::db::Database database(QStringLiteral("Data_Base"));
            database.attach(QStringLiteral("bench"));
            pesagem::framework::TF_PesquisaGlobal5 pesquisa;
            pesagem::framework::DefinePesquisaCompartilhada(&pesquisa);
            auto janela = std::make_unique<pesagem::weighing::TF_CarcacaPesagem>();
            janela->show();
            janela->NumEdit1->setValue(2);
            pesagem::ui::guard([&] { janela->NumEdit1Exit(); });
            g_janela = janela.get();
            benchmark::RunSpecifiedBenchmarks();
            g_janela = nullptr;
            janela.reset();
            pesagem::framework::DefinePesquisaCompartilhada(nullptr);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    server.stop();
    benchmark::Shutdown();
    return 0;
}
