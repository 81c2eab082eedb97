// The import run on the demonstration database: the two sample files into their lots, the
// head counts, the reclassification rules, the weight class, the write phase in one
// transaction (what a failure leaves behind, and the rows other sessions add meanwhile), the
// archive of the file.
#include "platform/db/Database.h"
#include "platform/db/TempQuery.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/ThreadSession.h"
#include "tests/weighing/import/ImportacaoTeste.h"
#include "weighing/import/ImportacaoArquivo.h"
#include "weighing/lot/TravaLote.h"

#include <QTimer>

#include <functional>
#include <future>
#include <optional>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pesagem;
using namespace pesagem::weighing;

namespace {

// Directory of the sample files, built at compile time from the PESAGEM_SOURCE_DIR macro. The
// trailing slash lets each test append a bare file name.
const QString kAmostras = QStringLiteral(PESAGEM_SOURCE_DIR "/database/samples/");
/// One weighing row added to lot 2 by another session, as psql or another program would.
const QString kInsereNoLote2 =
    QStringLiteral("insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, "
                   "origem) values (2, 1, 2, 1, 1, 'M')");

// Fixture for the import tests, built on test::FreshModuleDatabaseTest. Its helpers run an import
// and read back what it left in the lot's tables, so each test can check both the returned message
// and the rows.
class ImportacaoTest : public test::FreshModuleDatabaseTest {
protected:
    ImportacaoTest() : FreshModuleDatabaseTest(QStringLiteral("pesagem_host")) {}

    /// Runs the import of `linhas` into `lote` with the layout of `empresa`; returns the
    /// failure's message, or "" when the run went through.
    QString importa(double lote, double empresa, const QStringList &linhas,
                    ImportacaoArquivo::Etapa *etapa = nullptr)
    {
        // Wraps the plain lines in a TextoArquivo through deLinhas and delegates to the overload
        // below. Inline line lists and sample files therefore go through the same run and the same
        // transaction check.
        return importa(lote, empresa, arquivo::TextoArquivo::deLinhas(linhas), etapa);
    }
    QString importa(double lote, double empresa, const arquivo::TextoArquivo &linhas,
                    ImportacaoArquivo::Etapa *etapa = nullptr)
    {
        // After every run, whether it went through or failed, the connection must not be left
        // inside a transaction. A run that leaks one fails the test that caused it rather than the
        // ones after it.
        const QString mensagem = test::importa(lote, empresa, linhas, etapa);
        EXPECT_FALSE(m_database->inTransaction()) << "the run leaves no transaction open";
        return mensagem;
    }
    // Returns the single value that test::scalar reads on the fixture's connection. It is used
    // where a query's result is text or may not be an integer.
    QVariant valor(const QString &sql) const { return test::scalar(m_db->db(), sql); }
    // Counts the weighing rows of a lot. This is the main evidence of what a run wrote, or left
    // untouched after a refusal or rollback.
    int linhasDoLote(int lote) const
    {
        return conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = %1")
                         .arg(lote));
    }
    /// One line of layout 1 (company 1): sequence, lot, species, destination, typing, quality,
    /// age, weights, selection.
    static QString linha1(int seq, const char *especie = "M", const char *idade = "4",
                          const char *peso1 = "128.40", const char *peso2 = "126.10", const char *sel = "",
                          int lote = 2)
    {
        // The numbered arguments fill the placeholders in order: seq into %1, lote into %2, then
        // the five texts into %3 through %7. This gives ten semicolon-separated fields, with
        // destination 01, typing 10 and quality A fixed. For example, linha1(3) yields
        // "3;2;M;01;10;A;4;128.40;126.10;", whose final field (the selection) is empty.
        return QStringLiteral("%1;%2;%3;01;10;A;%4;%5;%6;%7")
            .arg(seq)
            .arg(lote)
            .arg(QLatin1String(especie), QLatin1String(idade), QLatin1String(peso1), QLatin1String(peso2),
                 QLatin1String(sel));
    }
};

// Imports the delimited sample into lot 2 with company 1's layout. It then reads each weighing row
// back joined to its import record and its lot, so the rules applied per row and per animal can be
// checked together.
TEST_F(ImportacaoTest, DelimitedSampleImportsIntoLot2)
{
    const arquivo::TextoArquivo linhas =
        arquivo::lerArquivo(kAmostras + QStringLiteral("lote_2_delimitado.txt"));
    ASSERT_EQ(importa(2, 1, linhas), QString());

    // seq, carcasses, species, age class, weight class, total, selection, original species and age
    const QSqlDatabase db = m_db->db();
    // The 17 columns by index are: 0 sequence, 1-2 carcass numbers, 3 species, 4 age, 5 weight
    // class, 6 total weight as text, 7 selection, 8-9 species and age from the file, 10 tare, 11
    // origin, 12 modified flag, 13 side B fields equal to side A, 14 no occurrence, 15 address, 16
    // import date equal to the lot's date.
    QSqlQuery q = test::exec(
        db, QStringLiteral(
                "select i.sequencia_abate, c.carcaca1, c.carcaca2, c.id_especie_gado, c.id_idade,"
                "       c.id_classificacao_pesagem, (c.peso1 + c.peso2)::text, coalesce(i.selecionado, ''),"
                "       i.id_especie, i.id_idade, c.tara, c.origem, c.modificado,"
                "       c.id_qualidade_carcaca_b = c.id_qualidade_carcaca"
                "       and c.id_tipificacao_gado_b = c.id_tipificacao_gado"
                "       and c.id_endereco_almoxarifado_b = c.id_endereco_almoxarifado,"
                "       c.id_ocorrencia_abate is null, c.id_endereco_almoxarifado,"
                "       i.data_abate = l.data"
                "  from novra_pec.carcaca_pesagem c"
                "  join novra_pec.carcaca_pesagem_importacao i on i.id_carcaca_pesagem = c.id_carcaca_pesagem"
                "  join novra_pec.lote_abate l on l.id_lote_abate = c.id_lote_abate"
                " where c.id_lote_abate = 2 order by i.sequencia_abate"));
    QList<QVariantList> linhasBanco;
    while (q.next()) {
        QVariantList l;
        // The bound of 17 must match the column count of the select above. A column added there
        // without changing it would be silently dropped.
        for (int i = 0; i < 17; ++i)
            l << q.value(i);
        linhasBanco << l;
    }
    ASSERT_EQ(linhasBanco.size(), 6);
    // Every row: numbered from 1 in file order, tare of company 1, origin M, side B = side A,
    // no occurrence, the empty default address written as 0, the lot's date on the record.
    for (int i = 0; i < 6; ++i) {
        const QVariantList &l = linhasBanco[i];
        EXPECT_EQ(l[0].toInt(), i + 1);
        // Carcass numbers come in pairs per animal in file order: row i gets 2i+1 and 2i+2, so the
        // third row (i = 2) holds carcasses 5 and 6.
        EXPECT_EQ(l[1].toInt(), 2 * i + 1);
        EXPECT_EQ(l[2].toInt(), 2 * i + 2);
        // Exact comparison of a double is sound here because 2.5 is exactly representable in
        // binary.
        EXPECT_EQ(l[10].toDouble(), 2.5);
        EXPECT_EQ(l[11].toString(), QStringLiteral("M"));
        EXPECT_EQ(l[12].toInt(), 0);
        EXPECT_TRUE(l[13].toBool());
        EXPECT_TRUE(l[14].toBool());
        EXPECT_EQ(l[15].toInt(), 0);
        EXPECT_TRUE(l[16].toBool());
    }
    // The animals as the sample describes them.
    const auto especie = [&](int i) { return linhasBanco[i][3].toInt(); };
    const auto idade = [&](int i) { return linhasBanco[i][4].toInt(); };
    EXPECT_EQ(especie(0), 1);
    // The sum is compared as the server's text rendering of the two weights. This checks the
    // decimal value exactly rather than through a floating-point approximation.
    EXPECT_EQ(linhasBanco[0][6].toString(), QStringLiteral("254.5"));
    // Species 2 in the weighing row but 3 in the import record shows the reclassification: the
    // weighing row gets the adjusted species, while the import record keeps what the file said.
    EXPECT_EQ(especie(1), 2) << "NOVILHA over 36 months becomes VACA";
    EXPECT_EQ(linhasBanco[1][8].toInt(), 3) << "its import record keeps the species of the file";
    EXPECT_EQ(idade(2), 1) << "selected BOI of 13-24 months takes age class 1";
    EXPECT_EQ(linhasBanco[2][9].toInt(), 2) << "its import record keeps the age class of the file";
    EXPECT_EQ(linhasBanco[2][7].toString(), QStringLiteral("X"));
    EXPECT_EQ(especie(3), 2);
    EXPECT_EQ(especie(4), 4);
    EXPECT_EQ(linhasBanco[4][6].toString(), QStringLiteral("428.0"));
    // The weight class is chosen from the total weight of the animal (both sides). This row checks
    // the class the module's table gives for a total of 428.0.
    EXPECT_EQ(linhasBanco[4][5].toInt(), 45);
    EXPECT_EQ(especie(5), 4) << "BOI over 36 months becomes TOURO";
    EXPECT_EQ(linhasBanco[5][8].toInt(), 1);

    // A successful run marks the lot as imported and archives the file's text exactly as
    // TextoArquivo::arquivado renders it.
    EXPECT_EQ(
        conta(QStringLiteral("select pesagens_importadas from novra_pec.lote_abate where id_lote_abate = 2")),
        1);
    EXPECT_EQ(
        valor(QStringLiteral("select arquivo from novra_pec.lote_abate_arquivo where id_lote_abate = 2"))
            .toString(),
        linhas.arquivado());
    // the slaughter records carry the file's sequence
    EXPECT_EQ(
        conta(QStringLiteral(
            "select count(*) from novra_pec.registro_abate r join novra_pec.carcaca_pesagem_importacao i"
            " on i.id_carcaca_pesagem = r.id_carcaca_pesagem"
            " where r.id_lote_abate = 2 and r.sequencia_abate = i.sequencia_abate")),
        6);
}

// Rewrites the same sample as big-endian UTF-16 with lone CR line ends. This shows that reading
// detects the encoding and line breaks, and that the import result does not depend on them.
TEST_F(ImportacaoTest, TheSampleInUtf16WithLoneCrImportsAlike)
{
    const QStringList linhas =
        arquivo::lerArquivo(kAmostras + QStringLiteral("lote_2_delimitado.txt")).linhas();
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("utf16be.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // FE FF is the UTF-16 big-endian byte order mark, so the reader has to decode two bytes per
    // character.
    QByteArray bytes("\xFE\xFF", 2);
    // Each character is written high byte first. The two trailing CRs mean the first ends the last
    // data line and the second produces one empty final line, which the read keeps as a blank
    // line.
    for (const QChar c : linhas.join(u'\r') + u'\r' + u'\r')
        bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    f.write(bytes);
    f.close();
    const arquivo::TextoArquivo lidas = arquivo::lerArquivo(f.fileName());
    EXPECT_EQ(lidas.linhas(), linhas + QStringList{QString()}) << "a blank line at the end";
    ASSERT_EQ(importa(2, 1, lidas), QString());
    EXPECT_EQ(linhasDoLote(2), 6);
    // The archive holds the lines as the original would be archived, plus one CR LF for the
    // trailing blank line. Stored line ends are normalised to CR LF whatever the source used.
    EXPECT_EQ(
        valor(QStringLiteral("select arquivo from novra_pec.lote_abate_arquivo where id_lote_abate = 2"))
            .toString(),
        arquivo::TextoArquivo::deLinhas(linhas).arquivado() + QStringLiteral("\r\n"));
}

// Imports the fixed-position sample into lot 10 with company 2's layout. Two lines sharing a
// sequence must merge into one animal with both sides weighed.
TEST_F(ImportacaoTest, FixedPositionSampleImportsIntoLot10)
{
    const arquivo::TextoArquivo linhas =
        arquivo::lerArquivo(kAmostras + QStringLiteral("lote_10_posicoes_fixas.txt"));
    ASSERT_EQ(importa(10, 2, linhas), QString());
    QSqlQuery q = test::exec(
        m_db->db(),
        QStringLiteral("select carcaca1, peso1::text, peso2::text, id_tipificacao_gado,"
                       " id_tipificacao_carcaca, id_qualidade_carcaca, id_endereco_almoxarifado,"
                       " id_endereco_almoxarifado_b, tara"
                       "  from novra_pec.carcaca_pesagem where id_lote_abate = 10 order by carcaca1"));
    // Weights are collected as the server's text "peso1/peso2", so the expected list checks the
    // exact decimals read from fixed columns.
    QStringList pesos;
    int n = 0;
    while (q.next()) {
        ++n;
        pesos << q.value(1).toString() + u'/' + q.value(2).toString();
        // Every animal in this file carries the same typing, quality and address. Side B's address
        // equals side A's, copied when the sequence's second line completes the animal.
        EXPECT_EQ(q.value(3).toInt(), 1);
        EXPECT_EQ(q.value(4).toInt(), 1);
        EXPECT_EQ(q.value(5).toInt(), 2);
        EXPECT_EQ(q.value(6).toInt(), 13);
        EXPECT_EQ(q.value(7).toInt(), 13);
        EXPECT_EQ(q.value(8).toDouble(), 0) << "company 2 has no tare";
    }
    EXPECT_EQ(n, 4);
    EXPECT_EQ(pesos, (QStringList{"128.4/126.1", "102.3/101.7", "91.5/90.9", "150.2/149.6"}))
        << "the second line of a sequence completes side B; the weights are exact";
}

// Reduces layout 1 to two fields, so species, age and the other values come from the layout's
// defaults. Two lines of one sequence then supply the two sides of one animal.
TEST_F(ImportacaoTest, HalfCarcassLinesCompleteTheAnimalAndItsClass)
{
    // layout 1 reading only the sequence, the lot and weight 1
    exec(QStringLiteral(
        "update novra_pec.importacao_carcaca_campos set importar = 0 where id_importacao_carcaca = 1"
        " and nome_campo not in ('Sequência Abate', 'Peso 1')"));
    // Head-count validation is switched off because two animals against lot 2's six head would
    // otherwise be refused before the merge is tested.
    exec(QStringLiteral("update novra_pec.importacao_carcaca set validar_quantidade_cabecas = 0"));
    // Sequence 7 appears twice: 60 becomes side A and 50 side B, giving a total of 110 for the
    // class. The blank line between them is skipped. Sequence 8 has a single line of 99.5.
    ASSERT_EQ(importa(2, 1, {"7;;;;;;;60.00", "", "7;;;;;;;50.00", "8;;;;;;;99.5"}), QString());
    QSqlQuery q = test::exec(
        m_db->db(),
        QStringLiteral("select peso1, peso2, id_classificacao_pesagem, id_especie_gado, id_idade"
                       "  from novra_pec.carcaca_pesagem where id_lote_abate = 2 order by carcaca1"));
    // Rows are ordered by carcass number, which follows file order, so sequence 7's animal is read
    // first.
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDouble(), 60);
    EXPECT_EQ(q.value(1).toDouble(), 50);
    EXPECT_EQ(q.value(2).toInt(), 12) << "reclassified by the sum 110";
    EXPECT_EQ(q.value(3).toInt(), 1) << "the layout's default species";
    EXPECT_EQ(q.value(4).toInt(), 3) << "the layout's default age class";
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toDouble(), 0) << "a single line leaves side B at 0";
    // With side B at 0, the class comes from 99.5 alone.
    EXPECT_EQ(q.value(2).toInt(), 11);
    EXPECT_FALSE(q.next());
}

// Sequence 1 comes back after five other animals with weights 150 and 1. Instead of adding a
// seventh animal, its first weight replaces side B of the existing one, so seven lines give six
// rows.
TEST_F(ImportacaoTest, RepeatedSequenceWithBothWeightsOverwritesSideB)
{
    ASSERT_EQ(importa(2, 1,
                      {linha1(1, "M", "4", "100", "100"), linha1(2), linha1(3), linha1(4), linha1(5),
                       linha1(1, "M", "4", "150", "1"), linha1(6)}),
              QString());
    EXPECT_EQ(linhasDoLote(2), 6);
    EXPECT_EQ(conta(QStringLiteral(
                  "select peso2 from novra_pec.carcaca_pesagem where id_lote_abate = 2 and carcaca1 = 1")),
              150);
}

// Lot 1 already holds 6 of its 10 head, so 4 remain. Five lines exceed that, and the message shows
// 10 - 6 = 4.
TEST_F(ImportacaoTest, RemainingHeadStopsTheRunAndWritesNothing)
{
    // lot 1: 10 head received, 6 rows weighed, 4 left
    exec(QStringLiteral("update novra_pec.importacao_carcaca set validar_quantidade_cabecas = 0"));
    QStringList linhas;
    for (int i = 1; i <= 5; ++i)
        linhas << linha1(i, "M", "4", "128.40", "126.10", "", 1);
    // Sequence values drawn by nextval are not returned on rollback in PostgreSQL. A larger
    // last_value afterwards proves the run reached key drawing and then rolled back its rows.
    const int antes = conta(QStringLiteral("select last_value from novra_pec.sq_carcaca_pesagem"));
    EXPECT_EQ(
        importa(1, 1, linhas),
        QStringLiteral("Operação não permitida! Quantidade de animais informada(5) ultrapassou a quantidade "
                       "restante do Lote (4), (Recebidas = 10) - (Pesadas = 6)!"));
    EXPECT_EQ(linhasDoLote(1), 6);
    EXPECT_EQ(
        conta(QStringLiteral("select pesagens_importadas from novra_pec.lote_abate where id_lote_abate = 1")),
        0);
    EXPECT_GT(conta(QStringLiteral("select last_value from novra_pec.sq_carcaca_pesagem")), antes)
        << "the keys drawn are the only trace";
    // a lot without pens has no head: the first animal already stops
    EXPECT_TRUE(
        importa(5, 1, {linha1(1, "M", "4", "1", "1", "", 5)})
            .startsWith(QStringLiteral("Operação não permitida! Quantidade de animais informada(1)")));
}

// By default layout 1 requires the file's animal count to equal the lot's head. Five animals
// against six are refused with nothing written. The same file goes through once the flag is
// cleared.
TEST_F(ImportacaoTest, ImportedCountMustEqualReceivedWhenTheLayoutAsks)
{
    QStringList linhas;
    for (int i = 1; i <= 5; ++i)
        linhas << linha1(i);
    EXPECT_EQ(importa(2, 1, linhas), QStringLiteral("Operação não permitida! Quantidade de animais "
                                                    "Importada(5) é diferente da quantidade do Lote (6)"));
    EXPECT_EQ(linhasDoLote(2), 0);
    exec(QStringLiteral("update novra_pec.importacao_carcaca set validar_quantidade_cabecas = 0"));
    EXPECT_EQ(importa(2, 1, linhas), QString());
    EXPECT_EQ(linhasDoLote(2), 5);
}

// Every refusal here comes before anything is written. The fixture is not reset between cases, so
// each case also shows that the refusals before it left no rows and no archive behind.
TEST_F(ImportacaoTest, RefusalsThatStopTheRun)
{
    struct Caso {
        const char *nome;
        QStringList linhas;
        QString mensagem;
    };
    // Messages made of two lines are joined with a lone CR, such as the field error followed by
    // the missing-translation error.
    const QString cr(u'\r');
    // Case notes: 205 + 200 = 405 falls in no weight class. An empty weight fails number
    // conversion. Lot 3 in the file conflicts with the selected lot 2. Nine fields are one short
    // of the layout's ten. Blank or whitespace-only lines count as no lines. A bad species on the
    // sixth line refuses the whole file, even though the first five lines were valid.
    const Caso casos[] = {
        {"species code without translation",
         {linha1(1), "2;2;X;01;10;A;4;100;100;"},
         QStringLiteral("Atenção! Campo Gênero inválido") + cr +
             QStringLiteral("Atenção! É necessário Configurar o \"de para\" para o Gênero/Espécie X em "
                            "Fornecedor Integração ")},
        {"weight between classes",
         {linha1(1, "M", "4", "205", "200")},
         QStringLiteral("Classificação Pesagem não cadastrada para a empresa selecionada.")},
        {"empty weight text", {linha1(1, "M", "4", "", "100")}, QStringLiteral("'' não é um número válido")},
        {"another lot in the file",
         {linha1(1, "M", "4", "1", "1", "", 3)},
         QStringLiteral("Atenção! Campo Lote Abate inválido") + cr +
             QStringLiteral("Atenção! O número do lote importado 3 é diferente do Lote selecioando 2")},
        {"too few fields",
         {QStringLiteral("1;2;M;01;10;A;4;128.40;126.10")},
         QStringLiteral("Atenção! Arquivo CSV inválido! Esperado 10, localizado 9 campos.")},
        {"only blank lines", {"", "   ", "\t"}, mensagemSemLinhas()},
        {"fails at the last line",
         {linha1(1), linha1(2), linha1(3), linha1(4), linha1(5), linha1(6, "Q")},
         QStringLiteral("Atenção! Campo Gênero inválido") + cr +
             QStringLiteral("Atenção! É necessário Configurar o \"de para\" para o Gênero/Espécie Q em "
                            "Fornecedor Integração ")},
    };
    for (const Caso &c : casos) {
        EXPECT_EQ(importa(2, 1, c.linhas), c.mensagem) << c.nome;
        EXPECT_EQ(linhasDoLote(2), 0) << c.nome;
        EXPECT_EQ(conta(QStringLiteral(
                      "select count(*) from novra_pec.lote_abate_arquivo where id_lote_abate = 2")),
                  0);
    }
    // a species without weight classes
    exec(QStringLiteral("insert into novra_pec.especie_gado_integra values (1, 'B', 6)"));
    EXPECT_EQ(importa(2, 1, {linha1(1, "B")}),
              QStringLiteral("Classificação Pesagem não cadastrada para a empresa selecionada."));
    // a company without a layout
    exec(QStringLiteral("delete from novra_pec.importacao_carcaca_campos where id_importacao_carcaca = 1"));
    exec(QStringLiteral("delete from novra_pec.importacao_carcaca where id_importacao_carcaca = 1"));
    EXPECT_EQ(importa(2, 1, {linha1(1)}), mensagemSemLeiaute());
}

// Company 2's layout reads no destination field and relies on its default. With the default
// nulled, the value stays null, and converting it to a number fails before anything is written.
TEST_F(ImportacaoTest, ANullDefaultFailsAsANumber)
{
    // layout 2 reads no destination; without its default the conversion fails
    exec(QStringLiteral("update novra_pec.importacao_carcaca set id_tipificacao_gado_padrao = null where "
                        "codigo_empresa = 2"));
    EXPECT_EQ(importa(10, 2, arquivo::lerArquivo(kAmostras + QStringLiteral("lote_10_posicoes_fixas.txt"))),
              QStringLiteral("Não é possível converter um valor nulo em número"));
    EXPECT_EQ(linhasDoLote(10), 0);
}

// Dropping the import records' sequence makes the write phase fail while drawing keys. The stage
// reports Gravacao, and the lot keeps no rows and no imported flag, so the single transaction was
// rolled back.
TEST_F(ImportacaoTest, AFailureInsideTheWritePhaseRollsEverythingBack)
{
    exec(QStringLiteral("drop sequence novra_pec.sq_carcaca_pesagem_importacao cascade"));
    const arquivo::TextoArquivo linhas =
        arquivo::lerArquivo(kAmostras + QStringLiteral("lote_2_delimitado.txt"));
    ImportacaoArquivo::Etapa etapa{};
    EXPECT_EQ(importa(2, 1, linhas, &etapa),
              QStringLiteral("Sequence novra_pec.sq_carcaca_pesagem_importacao não existe!"));
    EXPECT_EQ(etapa, ImportacaoArquivo::Etapa::Gravacao);
    EXPECT_EQ(linhasDoLote(2), 0);
    EXPECT_EQ(
        conta(QStringLiteral("select pesagens_importadas from novra_pec.lote_abate where id_lote_abate = 2")),
        0);

    // a server refusal in the middle of the inserts (a trigger of the test's own on the import records)
    exec(QStringLiteral("create sequence novra_pec.sq_carcaca_pesagem_importacao start 1000"));
    exec(
        QStringLiteral("create function public.recusa() returns trigger language plpgsql as "
                       "$$ begin if new.sequencia_abate = 6 then raise exception 'recusado no meio'; end if; "
                       "return new; end $$"));
    exec(QStringLiteral("create trigger recusa before insert on novra_pec.carcaca_pesagem_importacao"
                        " for each row execute function public.recusa()"));
    const QString recusa = importa(2, 1, linhas, &etapa);
    // Only containment is checked, because the server's error text surrounds the trigger's own
    // message.
    EXPECT_TRUE(recusa.contains(QStringLiteral("recusado no meio"))) << recusa.toStdString();
    EXPECT_EQ(etapa, ImportacaoArquivo::Etapa::Gravacao);
    EXPECT_EQ(linhasDoLote(2), 0);
    // The slaughter records written for the first five animals are rolled back too. They belong to
    // the same transaction as the weighing rows.
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.registro_abate where id_lote_abate = 2")),
              0);
}

// The file is read and checked against lot 2's six free head. When the progress callback reports
// the end of the reading, another connection inserts one weighing row. The check repeated at write
// time must count that row and refuse the file.
TEST_F(ImportacaoTest, AnotherWorkstationWeighingMeanwhileIsCaughtAtWriteTime)
{
    const LeiauteImportacao leiaute = carregarLeiaute(1);
    ImportacaoArquivo importacao(leiaute, contextoDoLote(2, 1));
    // The file is read against 6 head; before the write another session weighs one animal.
    QSqlDatabase outra = m_db->openConnection(QStringLiteral("outra_estacao"));
    // Makes sure the other session's insert happens only once, even if the callback reports pos ==
    // max more than once.
    bool escreveu = false;
    const arquivo::TextoArquivo linhas =
        arquivo::lerArquivo(kAmostras + QStringLiteral("lote_2_delimitado.txt"));
    QString mensagem;
    try {
        // The first progress report with pos equal to max is used as the point between reading the
        // file and writing it.
        importacao.executar(linhas, [&](qint64 pos, qint64 max) {
            if (pos == max && !escreveu) {
                escreveu = true;
                test::exec(
                    outra,
                    QStringLiteral(
                        "insert into novra_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate,"
                        " carcaca1, carcaca2, peso1, peso2, origem) values (900, 2, 1, 2, 1, 1, 'M')"));
            }
        });
    } catch (const std::exception &e) {
        mensagem = QString::fromUtf8(e.what());
    }
    // The other connection is closed before the checks, so it does not stay open whatever the
    // expectations find.
    m_db->closeConnection(QStringLiteral("outra_estacao"));
    EXPECT_EQ(mensagem,
              QStringLiteral("Operação não permitida! Quantidade de animais informada(6) ultrapassou a "
                             "quantidade restante do Lote (5), (Recebidas = 6) - (Pesadas = 1)!"));
    EXPECT_EQ(linhasDoLote(2), 1) << "only the other workstation's row";
}

// What another workstation did between the reading of the file and its write is found under
// the lot's lock: each is a refusal of the file (nothing written), not a failed write.
TEST_F(ImportacaoTest, UnderTheLotsLockTheLotIsCheckedAgainBeforeAnythingIsWritten)
{
    // Each case is an action on another connection, run once the file has been read. It carries
    // the message the run must end with, and the number of rows that connection leaves in lot 2.
    struct Caso {
        const char *caso;
        std::function<void(QSqlDatabase &outra)> entretanto;
        QString mensagem; // %1: when the lot was closed
        int linhasDaOutra;
    };
    // Adds one weighing row to lot 2 from the given connection, the same insert as kInsereNoLote2.
    const auto insereUma = [](QSqlDatabase &outra) {
        test::exec(outra,
                   QStringLiteral("insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, "
                                  "peso1, peso2, origem) values (2, 1, 2, 1, 1, 'M')"));
    };
    // Cases: the lot already marked as imported, holding one row; the lot closed through the
    // module's procedure, holding no row; and the module's lot lock held by another session, which
    // adds a row before releasing it.
    const QList<Caso> casos{
        {"the same file imported by another workstation",
         [&](QSqlDatabase &outra) {
             insereUma(outra);
             test::exec(outra, QStringLiteral("update novra_pec.lote_abate set pesagens_importadas = 1 "
                                              "where id_lote_abate = 2"));
         },
         QStringLiteral("Atenção! As pesagens deste lote já foram importadas; desfaça a importação antes de "
                        "importar outro arquivo."),
         1},
        {"the lot closed by another workstation",
         [](QSqlDatabase &outra) {
             test::exec(outra, QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(2, 1)"));
         },
         QStringLiteral("O Lote 2 está encerrado (encerrado por OPERADOR em %1): suas pesagens não podem ser "
                        "incluídas, alteradas nem excluídas."),
         0},
        {"a generation holding the lot weighs one of its head, then lets it go",
         [&](QSqlDatabase &outra) {
             // Takes the advisory lock on the key pair (kTravaLote, lot 2). The import has to wait
             // for this lock before its write.
             test::exec(outra, QStringLiteral("select pg_advisory_lock(%1, 2)").arg(kTravaLote));
             // The row and the unlock are deferred 300 ms through a single-shot timer, so they
             // happen while the import waits on the lock. The lambda copies the connection handle
             // and is mutable because insereUma takes a non-const reference. The expected message
             // counts that one row once the lock is released.
             QTimer::singleShot(300, [outra, insereUma]() mutable {
                 insereUma(outra);
                 test::exec(outra, QStringLiteral("select pg_advisory_unlock(%1, 2)").arg(kTravaLote));
             });
         },
         QStringLiteral("Operação não permitida! Quantidade de animais informada(6) ultrapassou a quantidade "
                        "restante do Lote (5), (Recebidas = 6) - (Pesadas = 1)!"),
         1},
    };
    const arquivo::TextoArquivo linhas =
        arquivo::lerArquivo(kAmostras + QStringLiteral("lote_2_delimitado.txt"));
    for (const Caso &c : casos) {
        // Resets the database between cases, because each action leaves lot 2 changed: flagged as
        // imported, closed, or holding a row.
        TearDown();
        SetUp();
        // Connects as operador. The closing case's expected message names the closer as OPERADOR.
        QSqlDatabase outra =
            m_db->openConnection(QStringLiteral("outra_estacao"), QStringLiteral("operador"));
        ImportacaoArquivo importacao(carregarLeiaute(1), contextoDoLote(2, 1));
        bool feito = false;
        QString mensagem;
        bool recusa = false;
        try {
            importacao.executar(linhas, [&](qint64 pos, qint64 max) {
                if (pos == max && !feito) {
                    feito = true;
                    c.entretanto(outra);
                }
            });
        } catch (const ErroImportacao &e) {
            recusa = true;
            mensagem = e.mensagem();
        } catch (const std::exception &e) {
            mensagem = QString::fromUtf8(e.what());
        }
        // The closing time is read after the run in the message's own format. It fills %1 only in
        // the case whose message has that placeholder.
        const QString quando = valor(QStringLiteral("select to_char(data_encerramento, 'DD/MM/YYYY HH24:MI') "
                                                    "from novra_pec.lote_abate where id_lote_abate = 2"))
                                   .toString();
        EXPECT_EQ(mensagem, c.mensagem.contains(QStringLiteral("%1")) ? c.mensagem.arg(quando) : c.mensagem)
            << c.caso;
        EXPECT_TRUE(recusa) << c.caso << ": a refusal of the file";
        // The refusal must come from the write stage, under the lot's lock, not from the reading
        // of the file.
        EXPECT_EQ(importacao.etapa(), ImportacaoArquivo::Etapa::Gravacao) << c.caso;
        EXPECT_FALSE(m_database->inTransaction()) << c.caso;
        EXPECT_EQ(linhasDoLote(2), c.linhasDaOutra) << c.caso << ": only the other workstation's rows";
        // No import record may point to a lot-2 weighing row. Only the other session's plain rows
        // may remain.
        EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem_importacao i join "
                                       "novra_pec.carcaca_pesagem c using (id_carcaca_pesagem) "
                                       "where c.id_lote_abate = 2")),
                  0)
            << c.caso;
        m_db->closeConnection(QStringLiteral("outra_estacao"));
    }
}

// The lot's row is what every session that writes weighing rows into a lot holds until it
// commits (the triggers read it FOR SHARE), whether or not it takes the module's lot lock, which
// only generation and import take. The import's write holds that row exclusively: it waits for
// a row not yet committed before it counts the lot's rows, and no row comes in between its count
// and its commit.

TEST_F(ImportacaoTest, ARowNotYetCommittedWhenTheImportWritesIsWaitedForAndCounted)
{
    // Another session has added a row to lot 2 (6 head) and not committed it when the import of
    // the lot's 6 animals comes to write: the import counts that row, and the file no longer fits.
    const int importacao = valor(QStringLiteral("select pg_backend_pid()")).toInt();
    // The other session runs its statements on a thread of its own. It can hold an open
    // transaction while the import blocks on the main thread.
    test::ThreadSession outra(*m_db); // the superuser, who sees what the import waits for
    ASSERT_TRUE(outra.run(QStringLiteral("begin")).get().ok);
    const test::Attempt insercao = outra.run(kInsereNoLote2).get();
    ASSERT_TRUE(insercao.ok) << insercao.message.toStdString();
    // It commits once the import waits for it (should the import never wait, after a while).
    std::future<test::Attempt> commit = outra.run([importacao](QSqlDatabase &c) {
        const bool esperou = test::waitsOnLock(c, importacao);
        const test::Attempt feito = test::attempt(c, QStringLiteral("commit"));
        return esperou ? feito : test::Attempt{false, {}, QStringLiteral("the import did not wait")};
    });
    const QString mensagem =
        importa(2, 1, arquivo::lerArquivo(kAmostras + QStringLiteral("lote_2_delimitado.txt")));
    // Collected only after the import has returned. The commit must have happened on the other
    // thread for the import to continue.
    const test::Attempt commitDaOutra = commit.get();
    EXPECT_TRUE(commitDaOutra.ok) << commitDaOutra.message.toStdString();
    EXPECT_EQ(mensagem.toStdString(),
              "Operação não permitida! Quantidade de animais informada(6) ultrapassou a "
              "quantidade restante do Lote (5), (Recebidas = 6) - (Pesadas = 1)!");
    EXPECT_EQ(linhasDoLote(2), 1) << "only the other session's row";
}

// The import writes all six animals of lot 2. Near the end of its write, another session tries to
// add a row and must block on the import's hold of the lot until its own 200 ms lock_timeout
// expires.
TEST_F(ImportacaoTest, ARowWrittenIntoTheLotWhileTheImportWritesWaitsForIt)
{
    // The file fills lot 2 (6 head). Its rows written and counted, before its commit, another
    // session tries to add a row: it waits for the import (here until its lock_timeout), and the
    // lot never holds more rows than head.
    QSqlDatabase outra = m_db->openConnection(QStringLiteral("outra_estacao"), QStringLiteral("operador"));
    test::exec(outra, QStringLiteral("set lock_timeout = '200ms'"));
    ImportacaoArquivo importacao(carregarLeiaute(1), contextoDoLote(2, 1));
    // An empty optional means the callback never reached its last report. A filled one holds the
    // outcome of the other session's insert.
    std::optional<test::Attempt> insercao;
    QString mensagem;
    try {
        // The empty second argument leaves the first callback unset. The third callback receives
        // the write's progress, which the test uses to act before the commit.
        importacao.executar(arquivo::lerArquivo(kAmostras + QStringLiteral("lote_2_delimitado.txt")), {},
                            [&](qint64 pos, qint64 max) {
                                if (pos == max && !insercao)
                                    insercao = test::attempt(outra, kInsereNoLote2);
                            });
    } catch (const std::exception &e) {
        mensagem = QString::fromUtf8(e.what());
    }
    EXPECT_EQ(mensagem.toStdString(), "");
    ASSERT_TRUE(insercao.has_value()) << "the write reports its last rows before its commit";
    // 55P03 is PostgreSQL's lock_not_available state. It shows the insert timed out waiting for a
    // lock rather than failing for another reason.
    EXPECT_EQ(insercao->sqlState.toStdString(), "55P03")
        << "it waits for the import: " << insercao->message.toStdString();
    EXPECT_EQ(linhasDoLote(2), 6);
}

// The archive is written after the write phase has committed. Dropping its sequence fails only
// that stage (Arquivo), and the six rows and the imported flag remain.
TEST_F(ImportacaoTest, ArchiveFailureLeavesTheLotWritten)
{
    exec(QStringLiteral("drop sequence novra_pec.sq_lote_abate_arquivo cascade"));
    ImportacaoArquivo::Etapa etapa{};
    EXPECT_EQ(importa(2, 1, arquivo::lerArquivo(kAmostras + QStringLiteral("lote_2_delimitado.txt")), &etapa),
              QStringLiteral("Sequence novra_pec.sq_lote_abate_arquivo não existe!"));
    EXPECT_EQ(etapa, ImportacaoArquivo::Etapa::Arquivo);
    EXPECT_EQ(linhasDoLote(2), 6);
    EXPECT_EQ(
        conta(QStringLiteral("select pesagens_importadas from novra_pec.lote_abate where id_lote_abate = 2")),
        1);
}

// Undoes lot 4's earlier import the way the weighing window does: the rows are deleted and the
// flag cleared. A new import must then replace the lot's archive rather than add a second one.
TEST_F(ImportacaoTest, ImportingAgainAfterAnUndoReplacesTheArchive)
{
    // lot 4 was imported (archive 1); undo it as the weighing window does, then import again
    exec(QStringLiteral("delete from novra_pec.carcaca_pesagem where id_lote_abate = 4"));
    exec(QStringLiteral("update novra_pec.lote_abate set pesagens_importadas = 0 where id_lote_abate = 4"));
    exec(QStringLiteral("update novra_pec.importacao_carcaca set validar_quantidade_cabecas = 0"));
    EXPECT_NO_THROW(verificarLoteImportavel(4));
    // The blank line in the middle must survive into the archive, even though it produces no
    // weighing row.
    const QStringList linhas{linha1(1, "M", "4", "100", "100", "", 4), "",
                             linha1(2, "M", "4", "90", "90", "", 4)};
    ASSERT_EQ(importa(4, 1, linhas), QString());
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.lote_abate_arquivo where id_lote_abate = 4")),
        1);
    EXPECT_EQ(
        valor(QStringLiteral("select arquivo from novra_pec.lote_abate_arquivo where id_lote_abate = 4"))
            .toString(),
        linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))
        << "blank lines kept, every line ended by CR LF";
    // With the lot emptied, carcass numbering starts again from 1.
    EXPECT_EQ(
        conta(QStringLiteral("select min(carcaca1) from novra_pec.carcaca_pesagem where id_lote_abate = 4")),
        1);
    // Once imported, the lot is no longer importable, and verificarLoteImportavel throws.
    EXPECT_THROW(verificarLoteImportavel(4), ErroImportacao) << "now the lot offers only the undo";
}

// Turns layout 2 into a three-field delimited layout (sequence, weight 1, weight 2). The two new
// animals must be numbered after the highest carcass already in lot 9.
TEST_F(ImportacaoTest, CarcassNumbersGoOnFromTheLotsHighest)
{
    // lot 9 (company 2) holds carcasses 1-4; two more animals of a delimited file are 5/6 and 7/8
    exec(QStringLiteral(
        "update novra_pec.importacao_carcaca set formato_arquivo = 'C' where codigo_empresa = 2"));
    exec(QStringLiteral(
        "update novra_pec.importacao_carcaca_campos set importar = 0 where id_importacao_carcaca = 2"));
    exec(QStringLiteral(
        "update novra_pec.importacao_carcaca_campos set importar = 1, posicao_csv = case nome_campo"
        " when 'Sequência Abate' then 1 when 'Peso 1' then 2 when 'Peso 2' then 3 end"
        " where id_importacao_carcaca = 2 and nome_campo in ('Sequência Abate', 'Peso 1', 'Peso 2')"));
    // "80,5" and "80.5" must both read as 80.5, as the count below confirms, so a comma is
    // accepted as the decimal separator.
    ASSERT_EQ(importa(9, 2, {"10;100;100", "11;80,5;80.5"}), QString());
    // The id filter keeps only the rows this import added, apart from lot 9's existing carcasses.
    EXPECT_EQ(
        valor(QStringLiteral(
                  "select string_agg(carcaca1 || '/' || carcaca2, ',' order by carcaca1)"
                  "  from novra_pec.carcaca_pesagem where id_lote_abate = 9 and id_carcaca_pesagem > 21"))
            .toString(),
        QStringLiteral("5/6,7/8"));
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 9 "
                                   "and peso1 = 80.5 and peso2 = 80.5")),
              1);
}

// Checks DeParaFornecedor's translation of supplier codes to the module's ids, table by table. It
// also checks the messages for codes that have no translation.
TEST_F(ImportacaoTest, SupplierTranslation)
{
    DeParaFornecedor fornecedor1(1);
    EXPECT_EQ(fornecedor1.DeParaEspecie(QStringLiteral("N")), Valor::numero(3));
    EXPECT_EQ(fornecedor1.DeParaDestino(QStringLiteral("02")), Valor::numero(2));
    // "030" matches the code stored as 30 because carcass typing codes are compared as numbers.
    EXPECT_EQ(fornecedor1.DeParaTipificacaoCarcaca(QStringLiteral("030")), Valor::numero(3))
        << "compared as a number";
    EXPECT_EQ(fornecedor1.DeParaQualidade(QStringLiteral("C")), Valor::numero(3));
    EXPECT_EQ(fornecedor1.DeParaIdade(QStringLiteral("8")), Valor::numero(4));
    // Runs fn and returns the text of the exception it throws, or an empty string if it throws
    // none.
    const auto falha = [](const std::function<void()> &fn) {
        try {
            fn();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    // Destination codes are compared as text, so "2" does not match "02".
    EXPECT_EQ(
        falha([&] { fornecedor1.DeParaDestino(QStringLiteral("2")); }),
        QStringLiteral(
            "Atenção! É necessário Configurar o \"de para\" para o Destino 2 em Fornecedor Integração "))
        << "texts are compared unchanged";
    EXPECT_EQ(
        falha([&] { fornecedor1.DeParaQualidade(QStringLiteral("a")); }),
        QStringLiteral(
            "Atenção! É necessário Configurar o \"de para\" para a Qualidade a em Fornecedor Integração "));
    // A code containing quotes is looked up as plain text and is not found. It appears unchanged
    // in the message.
    EXPECT_EQ(falha([&] { fornecedor1.DeParaIdade(QStringLiteral("1' OR '1'='1")); }),
              QStringLiteral("Atenção! É necessário Configurar o \"de para\" para a Idade 1' OR '1'='1 em "
                             "Fornecedor Integração "));
    // supplier 2 has no integration record; an unknown supplier has no layout at all
    DeParaFornecedor fornecedor2(2);
    EXPECT_EQ(falha([&] { fornecedor2.DeParaEspecie(QStringLiteral("M")); }),
              QStringLiteral("Atenção! É necessário Configurar o \"de para\" para o Gênero/Espécie M em "
                             "Fornecedor Integração "));

    // The supplier's code "1" in every table, each with an id of its own: one run translates it
    // in each table to that table's id.
    for (const char *sql : {"insert into novra_pec.especie_gado_integra values (1, '1', 6)",
                            "insert into novra_pec.tipificacao_gado_integra values (1, '1', 5)",
                            "insert into novra_pec.tipificacao_carcaca_integra values (1, 1, 3)",
                            "insert into novra_pec.qualidade_carcaca_integra values (1, '1', 2)",
                            "insert into novra_pec.idade_integra values (1, '1', 1)"})
        exec(QString::fromLatin1(sql));
    DeParaFornecedor mesmoCodigo(1);
    const QString um = QStringLiteral("1");
    const struct {
        const char *tabela;
        std::function<Valor()> traduz;
        double id;
    } casos[] = {
        {"species", [&] { return mesmoCodigo.DeParaEspecie(um); }, 6},
        {"destination", [&] { return mesmoCodigo.DeParaDestino(um); }, 5},
        {"carcass typing", [&] { return mesmoCodigo.DeParaTipificacaoCarcaca(um); }, 3},
        {"quality", [&] { return mesmoCodigo.DeParaQualidade(um); }, 2},
        {"age", [&] { return mesmoCodigo.DeParaIdade(um); }, 1},
    };
    // The second pass must return the same ids, so values remembered by the run for one table
    // never answer a lookup in another table with the same code.
    for (int vez = 0; vez < 2; ++vez) // asked, then from what the run already translated
        for (const auto &c : casos) {
            const Valor id = c.traduz();
            EXPECT_EQ(id, Valor::numero(c.id))
                << c.tabela << ", time " << vez + 1 << ": " << id.comoTexto().toStdString();
        }

    // With every layout moved to supplier 2, no layout names supplier 1. Either building its
    // translator or translating with it must then fail.
    exec(QStringLiteral("update novra_pec.importacao_carcaca set codigo_fornecedor = 2"));
    EXPECT_FALSE(falha([&] { DeParaFornecedor(1).DeParaEspecie(QStringLiteral("M")); }).isEmpty())
        << "the supplier must be named by some layout";
}

} // namespace
