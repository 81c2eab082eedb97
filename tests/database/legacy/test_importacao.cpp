// The scale-file import on the legacy (LATIN1) database: a Windows-1252 file whose supplier
// codes carry accents imports and is archived as read; a character that LATIN1 cannot hold
// (the euro sign, a curly quote) is refused with one sentence before anything is written.
#include "platform/db/Database.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/TestDatabase.h"
#include "tests/weighing/import/ImportacaoTeste.h"
#include "weighing/import/ArquivoBalanca.h"
#include "weighing/import/ImportacaoArquivo.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pesagem;
using namespace pesagem::weighing;

namespace {

class ImportacaoLegadaTest : public test::FreshModuleDatabaseTest {
protected:
    ImportacaoLegadaTest() : FreshModuleDatabaseTest(QStringLiteral("importacao_legada")) {}
    void SetUp() override
    {
        FreshModuleDatabaseTest::SetUp();
        // Lot 2 takes any number of animals; supplier 1 also writes its codes as words.
        exec(QStringLiteral("update novra_pec.importacao_carcaca set validar_quantidade_cabecas = 0 "
                            "where codigo_empresa = 1"));
        const struct {
            const char *tabela;
            const char *codigo;
            int id;
        } dePara[] = {{"especie_gado_integra", "FÊMEA", 2},
                      {"tipificacao_gado_integra", "EXPORTAÇÃO", 2},
                      {"qualidade_carcaca_integra", "1ª", 1}};
        for (const auto &d : dePara)
            test::exec(
                m_db->db(),
                QStringLiteral("insert into novra_pec.%1 values (1, ?, ?)").arg(QLatin1String(d.tabela)),
                {QString::fromUtf8(d.codigo), d.id});
    }

    /// The lines of a file written in Windows-1252, as the reader reads it.
    arquivo::TextoArquivo arquivoWindows1252(const QByteArray &bytes)
    {
        QFile f(m_dir.filePath(QStringLiteral("balanca.txt")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        return arquivo::lerArquivo(f.fileName());
    }
    /// Imports `linhas` into lot 2 with company 1's layout; the failure's message, or "".
    QString importa(const QStringList &linhas, ImportacaoArquivo::Etapa *etapa = nullptr)
    {
        return importa(arquivo::TextoArquivo::deLinhas(linhas), etapa);
    }
    QString importa(const arquivo::TextoArquivo &linhas, ImportacaoArquivo::Etapa *etapa = nullptr)
    {
        return test::importa(2, 1, linhas, etapa);
    }
    QVariant valor(const QString &sql) const { return test::scalar(m_db->db(), sql); }
    /// Rows, import mark and archive of lot 2: what an import writes.
    QString escrito() const
    {
        return valor(QStringLiteral(
                         "select (select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2) || "
                         "'/' "
                         "|| coalesce((select pesagens_importadas from novra_pec.lote_abate where "
                         "id_lote_abate "
                         "= 2), 0) || '/' || (select count(*) from novra_pec.lote_abate_arquivo where "
                         "id_lote_abate = 2)"))
            .toString();
    }

    QTemporaryDir m_dir;
};

TEST_F(ImportacaoLegadaTest, AFileWithAccentedCodesImportsAndIsArchivedAsRead)
{
    // "FÊMEA;EXPORTAÇÃO;...;1ª" in Windows-1252 (each of these characters is one byte there).
    const arquivo::TextoArquivo linhas =
        arquivoWindows1252("1;2;F\xCA"
                           "MEA;EXPORTA\xC7\xC3O;10;1\xAA;4;128.40;126.10;\r\n"
                           "2;2;M;01;20;B;4;101.40;100.60;\r\n");
    ASSERT_EQ(linhas.quantidadeLinhas(), 2);
    ASSERT_EQ(importa(linhas).toStdString(), "");
    EXPECT_EQ(
        valor(QStringLiteral("select string_agg(id_especie_gado || '/' || id_tipificacao_gado || '/' || "
                             "id_qualidade_carcaca || '/' || (peso1 + peso2), ',' order by carcaca1) "
                             "from novra_pec.carcaca_pesagem where id_lote_abate = 2"))
            .toString()
            .toStdString(),
        "2/2/1/254.5,1/1/2/202.0");
    EXPECT_EQ(
        valor(QStringLiteral("select arquivo from novra_pec.lote_abate_arquivo where id_lote_abate = 2"))
            .toString(),
        linhas.arquivado());
    EXPECT_EQ(
        valor(QStringLiteral("select arquivo from novra_pec.lote_abate_arquivo where id_lote_abate = 2"))
            .toString()
            .left(24),
        QStringLiteral("1;2;FÊMEA;EXPORTAÇÃO;10;"));
}

TEST_F(ImportacaoLegadaTest, ACharacterLatin1CannotHoldIsRefusedBeforeAnythingIsWritten)
{
    const QString euro =
        QStringLiteral("Atenção! O caractere U+20AC %1 não pode ser gravado no banco de dados, "
                       "cuja codificação é LATIN1; nada foi gravado.");
    const struct {
        const char *caso;
        QByteArray arquivo; ///< Windows-1252: 0x80 is the euro sign, 0x93 and 0x94 curly quotes
        QString mensagem;
        ImportacaoArquivo::Etapa etapa;
    } casos[] = {
        {"the selection mark, written with the row",
         "1;2;M;01;10;A;4;128.40;126.10;\r\n2;2;M;01;10;A;4;128.40;126.10;\x80\r\n",
         euro.arg(QStringLiteral("da linha 2, coluna 31, do arquivo")), ImportacaoArquivo::Etapa::Gravacao},
        {"a note after the fields, kept only in the archive",
         "1;2;M;01;10;A;4;128.40;126.10;;\x93nota\x94\r\n",
         QStringLiteral(
             "Atenção! O caractere U+201C da linha 1, coluna 32, do arquivo não pode ser gravado no "
             "banco de dados, cuja codificação é LATIN1; nada foi gravado."),
         ImportacaoArquivo::Etapa::Gravacao},
        {"a supplier code, which no translation can hold",
         "1;2;M;01;10;A;4;128.40;126.10;\r\n2;2;\x80;01;10;A;4;128.40;126.10;\r\n",
         QStringLiteral("Atenção! Campo Gênero inválido\r") +
             euro.arg(QStringLiteral("do código de Gênero/Espécie do arquivo")),
         ImportacaoArquivo::Etapa::Leitura},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        ImportacaoArquivo::Etapa etapa = ImportacaoArquivo::Etapa::Concluida;
        EXPECT_EQ(importa(arquivoWindows1252(c.arquivo), &etapa).toStdString(), c.mensagem.toStdString());
        EXPECT_EQ(etapa, c.etapa);
        EXPECT_EQ(escrito().toStdString(), "0/0/0") << "no row, no mark, no archive";
        EXPECT_FALSE(m_database->inTransaction());
    }
    // The same file without the character imports.
    EXPECT_EQ(importa(arquivoWindows1252("1;2;M;01;10;A;4;128.40;126.10;\r\n")).toStdString(), "");
    EXPECT_EQ(escrito().toStdString(), "1/1/1");
}

} // namespace
