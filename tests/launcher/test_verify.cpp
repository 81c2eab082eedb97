// pesagem verify: the lot's weighing record checked without a window, as an inspector runs it:
// clean after captures and a correction, exit 9 naming the row a superuser changed and the link
// a superuser broke, and one sentence for an unknown lot.
#include "launcher/ExitCodes.h"
#include "launcher/VerifyCommand.h"
#include "tests/launcher/PesagemRun.h"
#include "tests/support/TestDatabase.h"

using namespace pesagem;
using namespace pesagem::launcher;

namespace {

using Saida = test::PesagemOutcome;

// Runs the verify subcommand for one lot against the scratch database, with the three display
// variables given empty values, so the run has no usable display.
Saida pesagemVerify(const test::ScratchDatabase &db, const QString &lote)
{
    return test::runPesagem(
        {QStringLiteral("verify"), QStringLiteral("--lot"), lote, QStringLiteral("--db"), db.connInfo()},
        {{QStringLiteral("QT_QPA_PLATFORM"), QString()},
         {QStringLiteral("DISPLAY"), QString()},
         {QStringLiteral("WAYLAND_DISPLAY"), QString()}});
}

// A numeric --lot is parsed to an int, --help alone is accepted without a lot, and both a missing
// lot and a non-numeric one raise UsageError.
TEST(VerifyOptionsTest, TheLotIsRequired)
{
    EXPECT_EQ(parseVerifyOptions({QStringLiteral("--lot"), QStringLiteral("7")}).lot, 7);
    EXPECT_TRUE(parseVerifyOptions({QStringLiteral("--help")}).help);
    EXPECT_THROW(parseVerifyOptions({}), UsageError);
    EXPECT_THROW(parseVerifyOptions({QStringLiteral("--lot"), QStringLiteral("x")}), UsageError);
}

TEST(VerifyCommandTest, ALotVerifiesCleanUntilASuperuserChangesAWeightOrARecord)
{
    test::ScratchDatabase scratch(QStringLiteral("verify_program"));
    // Two captures and a typed correction of row 3, as the window records them (as the operator).
    QSqlDatabase op = scratch.openConnection(QStringLiteral("verify_operador"), QStringLiteral("operador"));
    // Each entry pairs a capture-registration call with the update the window makes to
    // carcaca_pesagem; the third is a typed 'D' correction of Peso1 to 121, with no unit or raw
    // bytes.
    const char *gravacoes[] = {
        "select novra_pec.pkg_captura_peso_registra(3, 1, 'C', 120.50, 'kg', 2, 0.01, 0, null, "
        "convert_to('ST,GS,+0120.50kg', 'UTF8'), 'BALANCA1', 'tcp:127.0.0.1:4001', 4, 98.2); "
        "update novra_pec.carcaca_pesagem set peso1 = 120.5 where id_carcaca_pesagem = 3",
        "select novra_pec.pkg_captura_peso_registra(3, 2, 'C', 118.25, 'kg', 2, 0.01, 0, null, "
        "convert_to('ST,GS,+0118.25kg', 'UTF8'), 'BALANCA1', 'tcp:127.0.0.1:4001', 5, 96); "
        "update novra_pec.carcaca_pesagem set peso2 = 118.25 where id_carcaca_pesagem = 3",
        "select novra_pec.pkg_captura_peso_registra(3, 1, 'D', 121, null, null, null, 0, null, null, "
        "'BALANCA1', 'tcp:127.0.0.1:4001', null, 120.5); "
        "update novra_pec.carcaca_pesagem set peso1 = 121 where id_carcaca_pesagem = 3",
    };
    // Each entry runs in its own transaction, split into statements on "; ", so neither SQL text
    // may contain that sequence inside a literal.
    for (const char *g : gravacoes) {
        test::exec(op, QStringLiteral("begin"));
        for (const QString &sql : QString::fromLatin1(g).split(QStringLiteral("; ")))
            test::exec(op, sql);
        test::exec(op, QStringLiteral("commit"));
    }

    // With nothing touched since the captures, lot 1 must verify clean and exit kOk.
    const Saida limpo = pesagemVerify(scratch, QStringLiteral("1"));
    EXPECT_EQ(limpo.code, kOk) << limpo.err.toStdString() << limpo.out.toStdString();
    const QStringList linhas = limpo.out.trimmed().split(u'\n');
    // Five lines: the lot header, one line per record (three) and the closing verdict.
    ASSERT_EQ(linhas.size(), 5) << limpo.out.toStdString();
    EXPECT_EQ(linhas.first(), QStringLiteral("Lote 1: 3 registros de pesagem."));
    // Index 3 is the third record, because index 0 is the header; it is the typed correction,
    // shown as "digitado" with station and operator.
    EXPECT_TRUE(
        linhas[3].startsWith(QStringLiteral("3. Pesagem 3, carcaça 5, Peso1: 121, digitado - BALANCA1 - "
                                            "operador - ")))
        << linhas[3].toStdString();
    EXPECT_EQ(linhas.last(),
              QStringLiteral("Verificação concluída: a cadeia está íntegra e cada peso gravado "
                             "confere com o seu registro."));

    // A weight changed by the superuser, and a record removed: both named, exit 9.
    test::exec(
        scratch.db(),
        QStringLiteral("update novra_pec.carcaca_pesagem set peso2 = 999.99 where id_carcaca_pesagem = 3"));
    // Both tamperings go through scratch.db(), the superuser connection, bypassing the capture
    // routine.
    test::exec(scratch.db(), QStringLiteral("delete from novra_pec.captura_peso where sequencia = 1"));
    const Saida alterado = pesagemVerify(scratch, QStringLiteral("1"));
    // Any divergence turns the exit code into kRecordDiffers rather than kOk.
    EXPECT_EQ(alterado.code, kRecordDiffers) << alterado.err.toStdString();
    // A single removed record is still reported as a range, here sequence 1 to 1.
    EXPECT_TRUE(alterado.out.contains(
        QStringLiteral("Faltam na cadeia os registros de sequência 1 a 1 (removidos).")))
        << alterado.out.toStdString();
    // The compared value is the last record for that weight, sequence 2 at 118,25 kg, and numbers
    // are written with a decimal comma.
    EXPECT_TRUE(
        alterado.out.contains(QStringLiteral("Pesagem 3 (carcaça 6, Peso2): o peso gravado 999,99 difere do "
                                             "último registro (118,25 kg, sequência 2).")))
        << alterado.out.toStdString();
    // The removed record and the changed weight count as two divergences in the closing line.
    EXPECT_TRUE(alterado.out.trimmed().endsWith(QStringLiteral("Verificação concluída com 2 divergências.")));
    // Divergences appear on stdout as findings; stderr must carry none of the program's own
    // errors.
    EXPECT_TRUE(test::ownErrors(alterado.err).isEmpty()) << alterado.err.toStdString();

    // An unknown lot is a module failure whose last stderr sentence names the lot.
    const Saida semLote = pesagemVerify(scratch, QStringLiteral("999"));
    EXPECT_EQ(semLote.code, kModuleFailed);
    EXPECT_EQ(test::lastSentence(semLote, QStringLiteral("pesagem verify")),
              QStringLiteral("pesagem verify: Lote 999 não encontrado."));
}

} // namespace
