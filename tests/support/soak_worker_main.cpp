// One workstation of the soak test: its own connection, and for a given time, in random order on
// a few lots, what workstations do to a lot together: generation runs, imports of the scale
// file, weight saves, closings and reopenings. Every refusal the module makes to a workstation
// that came second (lot in use, lot exhausted, lot closed or reopened meanwhile, file already
// imported) is counted; anything else ends the worker with exit code 2 and the failure on stderr.
//
//     pesagem_soak_worker SOCKET_DIR PORT DATABASE USER SECONDS SEED SAMPLE_FILE LOT...
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/TempQuery.h"
#include "weighing/closing/EncerramentoLote.h"
#include "weighing/generation/GeracaoCarcacas.h"
#include "weighing/import/ImportacaoArquivo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

using namespace pesagem;
using namespace pesagem::weighing;

namespace {

// Tally for one kind of action: feitas counts the actions that went through, recusadas the
// refusals caught in main's loop.
struct Contagem {
    int feitas = 0;
    int recusadas = 0;
};

void gera(double lote, QRandomGenerator &sorte)
{
    geracao::Pedido p;
    p.lote = lote;
    p.empresa = 1;
    // bounded(1, 4) draws 1, 2 or 3, since the upper bound is excluded.
    p.quantidade = int(sorte.bounded(1, 4));
    p.especie = 1;
    p.tipificacaoA = 1;
    p.tipificacaoCarcaca = 1;
    p.qualidade = 1;
    p.inicio = p.termino = QDateTime::currentDateTime();
    p.terminal = QStringLiteral("SOAK");
    geracao::gera(p, {});
}

void importa(double lote, const arquivo::TextoArquivo &linhas)
{
    verificarLoteImportavel(lote);
    ImportacaoArquivo importacao(carregarLeiaute(1), contextoDoLote(lote, 1));
    importacao.executar(linhas);
}

void pesa(double lote, QRandomGenerator &sorte)
{
    db::TempQuery q(db::kDataBase);
    // Picks one carcass of the lot by its offset from the lot's lowest id. DESLOCA is 0 to 3, so
    // with ids 10 to 15 the row updated is 10, 11, 12 or 13. An offset that lands on no id updates
    // no row.
    q->sql() << QStringLiteral("UPDATE NOVRA_PEC.CARCACA_PESAGEM SET PESO1 = :PESO1, PESO2 = :PESO2")
             << QStringLiteral(" WHERE ID_CARCACA_PESAGEM = (SELECT MIN(ID_CARCACA_PESAGEM) + :DESLOCA")
             << QStringLiteral("   FROM NOVRA_PEC.CARCACA_PESAGEM WHERE ID_LOTE_ABATE = :LOTE)");
    // Weights fall between 100.00 and 149.99, since bounded(5000) gives 0 to 4999 and that is
    // divided by 100.
    q->paramByName(QStringLiteral("PESO1")).setDouble(100 + sorte.bounded(5000) / 100.0);
    q->paramByName(QStringLiteral("PESO2")).setDouble(100 + sorte.bounded(5000) / 100.0);
    q->paramByName(QStringLiteral("DESLOCA")).setDouble(sorte.bounded(4));
    q->paramByName(QStringLiteral("LOTE")).setDouble(lote);
    try {
        q->execSql();
    } catch (const db::DbError &e) {
        // When relancaSeEmOutroEstado returns instead of throwing, the database error itself goes
        // on to main.
        relancaSeEmOutroEstado(e);
        throw;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // Needs eight fixed arguments at indexes 0 to 7, the program name included, and at least one
    // lot from index 8 on.
    if (a.size() < 9) {
        std::fprintf(stderr, "uso: %s SOCKET_DIR PORT DATABASE USER SECONDS SEED SAMPLE_FILE LOT...\n",
                     argv[0]);
        return 1;
    }
    QList<double> lotes;
    for (int i = 8; i < a.size(); ++i)
        lotes << a.at(i).toDouble();
    int codigo = 0;
    {
        // The connection is opened by hand with the given socket folder, port, database and user,
        // and then handed by its name to the db::Database used by the module's code.
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("soak"));
        c.setHostName(a.at(1));
        c.setPort(a.at(2).toInt());
        c.setDatabaseName(a.at(3));
        c.setUserName(a.at(4));
        if (!c.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(c.lastError().text()));
            return 2;
        }
        QSqlQuery(c).exec(QStringLiteral("SET DateStyle TO ISO, DMY"));
        db::Database database(db::kDataBase);
        database.attach(QStringLiteral("soak"));

        const arquivo::TextoArquivo amostra = arquivo::lerArquivo(a.at(7));
        // A given seed gives the same sequence of draws, so a worker's choices of lot, action and
        // values can be repeated.
        QRandomGenerator sorte(a.at(6).toUInt());
        QElapsedTimer relogio;
        relogio.start();
        Contagem gerar, importar, pesar, encerrar, liberar;
        // Runs until SECONDS have passed or until the first unexpected error sets codigo to 2.
        while (relogio.elapsed() < a.at(5).toLongLong() * 1000 && codigo == 0) {
            const double lote = lotes.at(int(sorte.bounded(lotes.size())));
            // Out of ten draws, 0 to 2 generate, 3 imports, 4 to 6 weigh, 7 and 8 close and 9
            // reverses: about 30, 10, 30, 20 and 10 percent.
            const int acao = int(sorte.bounded(10));
            Contagem &contagem = acao < 3   ? gerar
                                 : acao < 4 ? importar
                                 : acao < 7 ? pesar
                                 : acao < 9 ? encerrar
                                            : liberar;
            try {
                if (acao < 3)
                    gera(lote, sorte);
                else if (acao < 4)
                    importa(2, amostra); // the sample file belongs to lot 2
                else if (acao < 7)
                    pesa(lote, sorte);
                else
                    encerramento::encerraOuLibera(
                        lote, 1, acao < 9 ? encerramento::Quarteio::Gerar : encerramento::Quarteio::Estornar);
                ++contagem.feitas;
            } catch (const LoteEmUso &) {
                ++contagem.recusadas;
            } catch (const geracao::LoteEsgotado &) {
                ++contagem.recusadas;
            } catch (const LoteEmOutroEstado &) {
                ++contagem.recusadas;
            } catch (const ErroImportacao &) {
                ++contagem.recusadas;
            } catch (const std::exception &e) {
                // Any other exception is printed and stops the loop with exit code 2, and the
                // counts so far are still printed below.
                std::fprintf(stderr, "ação %d no lote %g: %s\n", acao, lote, e.what());
                codigo = 2;
            }
        }
        std::printf("gerar %d/%d importar %d/%d pesar %d/%d encerrar %d/%d liberar %d/%d\n", gerar.feitas,
                    gerar.recusadas, importar.feitas, importar.recusadas, pesar.feitas, pesar.recusadas,
                    encerrar.feitas, encerrar.recusadas, liberar.feitas, liberar.recusadas);
        // The module's handle is detached before the connection it uses is closed, and the
        // QSqlDatabase leaves scope before removeDatabase.
        database.detach();
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("soak"));
    return codigo;
}
