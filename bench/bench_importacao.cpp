// pesagem-bench-importacao: how long the scale-file import takes, beside what the server needs
// at the least for the same rows. A throw-away private PostgreSQL with the demonstration data
// gets lot 2 ready for 1,000 animals; the file holds them as 2,000 half-carcass lines. The floor
// inserts the same 1,000 weighing rows and 1,000 import records with prepared statements in
// one transaction. A second measure imports a file of 20,000 lines and reports the memory the
// run took at its peak; a third does the same for the costliest file the import takes, one of
// the size limit (16 MiB) read from disk and archived.
//
// Prints, one line per measure, on the demonstration data and on a copy of it after a year of
// slaughter, in turns (bench/Bench.h; the memory in the first round only):
//   BENCH import_1000 fase=<vazio|ano> rodada=<n> measure_ms=<x> floor_ms=<y> ratio=<x/y>
//   BENCH import_20000_memory fase=<vazio|ano> rodada=<n> measure_mib=<x> limit_mib=50 ratio=<x/50>
//   BENCH import_limit_memory fase=<vazio|ano> rodada=<n> measure_mib=<x> limit_mib=50 ratio=<x/50>
#include "bench/Bench.h"
#include "platform/db/Database.h"
#include "platform/pgserver/PrivateServer.h"
#include "tools/ServidorDescartavel.h"
#include "weighing/import/ImportacaoArquivo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using pesagem::pgserver::PrivateServer;
using namespace pesagem::weighing;

namespace {

constexpr int kRepeticoes = 3;

void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        std::exit(1);
    }
}

/// Lot 2 back to empty, with `cabecas` head received, and layout 1 reading one weight per line.
void preparaLote(QSqlDatabase &db, int cabecas)
{
    exec(db, QStringLiteral("delete from novra_pec.carcaca_pesagem where id_lote_abate = 2"));
    exec(db, QStringLiteral("delete from novra_pec.lote_abate_arquivo where id_lote_abate = 2"));
    exec(db,
         QStringLiteral("update novra_pec.lote_abate set pesagens_importadas = 0 where id_lote_abate = 2"));
    exec(db,
         QStringLiteral(
             "update novra_pec.item_recebimento_gado set quantidade = %1 where id_item_recebimento_gado = 3")
             .arg(cabecas));
    exec(db, QStringLiteral("update novra_pec.lote_abate_curral set quantidade = %1 where id_lote_abate = 2")
                 .arg(cabecas));
    exec(db, QStringLiteral("update novra_pec.importacao_carcaca_campos set importar = 0"
                            " where id_importacao_carcaca = 1 and nome_campo = 'Peso 2'"));
}

/// `animais` animals as two half-carcass lines each, with the species and ages of the
/// demonstration supplier.
QStringList arquivoDeTeste(int animais)
{
    static const char *especies[] = {"M", "F", "N", "T"};
    static const char *idades[] = {"0", "2", "4", "8"};
    QStringList linhas;
    linhas.reserve(2 * animais);
    for (int n = 1; n <= animais; ++n) {
        const QString base = QStringLiteral("%1;2;%2;01;10;A;%3;")
                                 .arg(n)
                                 .arg(QLatin1String(especies[n % 4]), QLatin1String(idades[n % 4]));
        linhas << base + QStringLiteral("%1.%2;;").arg(110 + n % 80).arg(n % 100, 2, 10, QLatin1Char('0'));
        linhas << base +
                      QStringLiteral("%1.%2;;").arg(108 + n % 80).arg((n * 7) % 100, 2, 10, QLatin1Char('0'));
    }
    return linhas;
}

double importa(const QStringList &linhas)
{
    const LeiauteImportacao leiaute = carregarLeiaute(1);
    QElapsedTimer t;
    t.start();
    ImportacaoArquivo importacao(leiaute, contextoDoLote(2, 1));
    importacao.executar(arquivo::TextoArquivo::deLinhas(linhas));
    return double(t.nsecsElapsed()) / 1e6;
}

/// The same rows written as plainly as the server allows: prepared inserts in one transaction.
double piso(QSqlDatabase &db, int animais)
{
    QElapsedTimer t;
    t.start();
    db.transaction();
    QSqlQuery carcaca(db);
    carcaca.prepare(QStringLiteral("INSERT INTO NOVRA_PEC.CARCACA_PESAGEM (ID_CARCACA_PESAGEM, "
                                   "ID_CLASSIFICACAO_PESAGEM, CARCACA1, CARCACA2, PESO1,"
                                   " PESO2, ID_QUALIDADE_CARCACA, ID_QUALIDADE_CARCACA_B, "
                                   "ID_TIPIFICACAO_GADO, ID_LOTE_ABATE, ID_ESPECIE_GADO,"
                                   " ID_TIPIFICACAO_CARCACA, ID_ENDERECO_ALMOXARIFADO, ORIGEM, MODIFICADO, "
                                   "TARA, ID_OCORRENCIA_ABATE, NOME_TERMINAL,"
                                   " ID_IDADE, ID_ENDERECO_ALMOXARIFADO_B, ID_TIPIFICACAO_GADO_B)"
                                   " VALUES (nextval('novra_pec.sq_carcaca_pesagem'), ?, ?, ?, ?, ?, ?, ?, "
                                   "?, ?, ?, ?, ?, 'M', 0, ?, NULL, ?, ?, ?, ?)"
                                   " RETURNING ID_CARCACA_PESAGEM"));
    QSqlQuery importacao(db);
    importacao.prepare(QStringLiteral(
        "INSERT INTO NOVRA_PEC.CARCACA_PESAGEM_IMPORTACAO (ID_CARCACA_PESAGEM_IMPORTACAO, "
        "ID_CARCACA_PESAGEM, DATA_ABATE,"
        " SEQUENCIA_ABATE, ID_ESPECIE, ID_IDADE, SELECIONADO)"
        " VALUES (nextval('novra_pec.sq_carcaca_pesagem_importacao'), ?, CURRENT_DATE, ?, ?, ?, NULL)"));
    for (int n = 1; n <= animais; ++n) {
        const QVariantList valores{13.0, 2.0 * n - 1, 2.0 * n, 120.5, 118.25, 1.0, 1.0,
                                   1.0,  2.0,         1.0,     1.0,   0.0,    2.5, QStringLiteral("BENCH"),
                                   3.0,  0.0,         1.0};
        for (int i = 0; i < valores.size(); ++i)
            carcaca.bindValue(i, valores[i]);
        if (!carcaca.exec() || !carcaca.next()) {
            std::fprintf(stderr, "%s\n", qPrintable(carcaca.lastError().text()));
            std::exit(1);
        }
        importacao.bindValue(0, carcaca.value(0));
        importacao.bindValue(1, double(n));
        importacao.bindValue(2, 1.0);
        importacao.bindValue(3, 3.0);
        if (!importacao.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(importacao.lastError().text()));
            std::exit(1);
        }
    }
    db.commit();
    return double(t.nsecsElapsed()) / 1e6;
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// A line of /proc/self/status in kibibytes ("VmRSS", "VmHWM").
double statusKib(const char *campo)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &linha : f.readAll().split('\n'))
        if (linha.startsWith(campo))
            return linha.mid(int(qstrlen(campo)) + 1).trimmed().split(' ').first().toDouble();
    return 0;
}

/// Resets the peak (VmHWM) to the present size and returns the present size.
double zeraPico()
{
    QFile limpa(QStringLiteral("/proc/self/clear_refs"));
    if (limpa.open(QIODevice::WriteOnly))
        limpa.write("5");
    limpa.close();
    return statusKib("VmRSS:");
}

/// The measures of one pass; throws std::runtime_error when a file could not be written.
void medeFase(pesagem::tools::ServidorDescartavel &servidor, const pesagem::bench::Passagem &passagem)
{
    QSqlDatabase db = passagem.db;
    const QStringList mil = arquivoDeTeste(1000);
    std::vector<double> medidas, pisos;
    for (int r = 0; r < kRepeticoes; ++r) {
        preparaLote(db, 1000);
        medidas.push_back(importa(mil));
        preparaLote(db, 1000);
        pisos.push_back(piso(db, 1000));
    }
    const double medida = mediana(medidas), chao = mediana(pisos);
    pesagem::bench::imprime("import_1000", passagem, medida, chao);
    if (passagem.rodada > 0)
        return; // the memory does not drift with the machine's speed: measured in the first round

    preparaLote(db, 10000);
    const QStringList vinteMil = arquivoDeTeste(10000);
    double antes = zeraPico();
    importa(vinteMil);
    double pico = (statusKib("VmHWM:") - antes) / 1024.0;
    pesagem::bench::imprimeMemoria("import_20000_memory", passagem, pico, 50);

    // The costliest file taken: at the size limit, of one-byte characters (each kept as
    // two), its lines completing one animal again and again with a long field no layout
    // row reads; the first line holds as many distinct characters beyond ASCII as a file
    // may, which the write phase asks the database about.
    preparaLote(db, 1);
    const QString caminho = servidor.arquivo(QStringLiteral("limite.txt"));
    {
        QString distintos;
        for (char32_t c = 0x100; c < 0x100 + char32_t(arquivo::kCaracteresDistintosMaximos); ++c)
            distintos += QString::fromUcs4(&c, 1);
        const QByteArray linha = "1;2;M;01;10;A;4;128.40;;;" + QByteArray(60'000, 'x') + "\r\n";
        QByteArray arquivo =
            QByteArray("\xEF\xBB\xBF") + "1;2;M;01;10;A;4;128.40;;;" + distintos.toUtf8() + "\r\n";
        arquivo += linha.repeated(int((arquivo::kTamanhoMaximoArquivo - arquivo.size()) / linha.size()));
        arquivo += QByteArray(arquivo::kTamanhoMaximoArquivo - arquivo.size() - 2, ' ') + "\r\n";
        QFile f(caminho);
        if (!f.open(QIODevice::WriteOnly) || f.write(arquivo) != arquivo.size())
            throw std::runtime_error(caminho.toStdString() + ": not written");
    }
    antes = zeraPico();
    {
        ImportacaoArquivo importacao(carregarLeiaute(1), contextoDoLote(2, 1));
        importacao.executar(arquivo::lerArquivo(caminho));
    }
    pico = (statusKib("VmHWM:") - antes) / 1024.0;
    pesagem::bench::imprimeMemoria("import_limit_memory", passagem, pico, 50);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char *programa = "pesagem-bench-importacao";
    return pesagem::bench::executa(programa, argc, argv, {}, medeFase);
}
