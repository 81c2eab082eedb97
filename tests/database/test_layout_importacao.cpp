// Import layouts in the stand-in: the routine that creates a company's layout, and the two
// demonstration layouts, whose supplier translates every code of the sample scale files.
#include "platform/pgserver/PrivateServer.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QSet>
#include <QSqlQuery>

using pesagem::test::exec;
using pesagem::test::scalar;
using pesagem::test::ScratchDatabase;

namespace {

// These are the eleven field names every import layout must have. Tests compare them sorted with a
// layout's names, so their order here does not matter.
const QStringList kCampos{QStringLiteral("Sequência Abate"),
                          QStringLiteral("Lote Abate"),
                          QStringLiteral("Data Abate"),
                          QStringLiteral("Gênero"),
                          QStringLiteral("Destino"),
                          QStringLiteral("Tipificação"),
                          QStringLiteral("Qualidade"),
                          QStringLiteral("Idade"),
                          QStringLiteral("Peso 1"),
                          QStringLiteral("Peso 2"),
                          QStringLiteral("Animal Selecionado")};

// gtest builds a new fixture for each test, so each test gets its own scratch database.
class LayoutImportacaoTest : public ::testing::Test {
protected:
    ScratchDatabase scratch{QStringLiteral("layout_super")};

    QSqlDatabase superuser() const { return scratch.db(); }

    /// The field names of a layout, sorted.
    QStringList nomes(double layout) const
    {
        QStringList out;
        // The layout id is bound as a double, the same way the tests read ids back from numeric
        // columns.
        QSqlQuery q = exec(superuser(),
                           QStringLiteral("select nome_campo from novra_pec.importacao_carcaca_campos"
                                          " where id_importacao_carcaca = ? order by nome_campo"),
                           {layout});
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // The list is taken by value and sorted, so the caller's list stays as it is.
    static QStringList ordenados(QStringList l)
    {
        l.sort();
        return l;
    }
};

// The routine runs as the operator after switching to the novra_user role, which checks that the
// operator login is allowed to call it.
TEST_F(LayoutImportacaoTest, TheRoutineCreatesALayoutWithItsElevenFieldsOncePerCompany)
{
    exec(superuser(),
         QStringLiteral("insert into novra_fis.empresa (codigo_empresa, razao_social) values (3, 'NOVA')"));
    QSqlDatabase operador =
        scratch.openConnection(QStringLiteral("layout_operador"), QStringLiteral("operador"));
    exec(operador, QStringLiteral("call novra.set_role_novra_user('novra')"));
    const double id =
        scalar(operador, QStringLiteral("select novra_pec.pkg_importacao_carcaca_criar_layout(3)"))
            .toDouble();
    // The id must be greater than 2 because the demo already has layouts 1 and 2.
    EXPECT_GT(id, 2);

    // The expected string 3|C|0|0|0 means company 3, format C, no head-count check, and neither a
    // supplier nor a default species (both nulls coalesced to 0).
    EXPECT_EQ(scalar(superuser(),
                     QStringLiteral(
                         "select concat_ws('|', codigo_empresa, formato_arquivo, validar_quantidade_cabecas,"
                         " coalesce(codigo_fornecedor, 0), coalesce(id_especie_padrao, 0))"
                         " from novra_pec.importacao_carcaca where id_importacao_carcaca = ?"),
                     {id})
                  .toString(),
              QStringLiteral("3|C|0|0|0"));
    EXPECT_EQ(nomes(id), ordenados(kCampos));
    // Every one of the eleven fields is created unimported, with CSV positions 1 to 11 in order.
    EXPECT_EQ(scalar(superuser(),
                     QStringLiteral("select string_agg(posicao_csv::text, ',' order by posicao_csv)"
                                    " from novra_pec.importacao_carcaca_campos"
                                    " where id_importacao_carcaca = ? and importar = 0"),
                     {id})
                  .toString(),
              QStringLiteral("1,2,3,4,5,6,7,8,9,10,11"));

    // Once per company; an unknown company is refused.
    struct Caso {
        const char *sql, *erro;
    };
    // A second call for company 3, a call for company 1, which owns demo layout 1, and a call for
    // the unknown company 99 must each fail with its own message.
    for (const Caso &c :
         {Caso{"select novra_pec.pkg_importacao_carcaca_criar_layout(3)",
               "A empresa 3 já possui o layout de importação"},
          Caso{"select novra_pec.pkg_importacao_carcaca_criar_layout(1)",
               "A empresa 1 já possui o layout de importação 1."},
          Caso{"select novra_pec.pkg_importacao_carcaca_criar_layout(99)", "Empresa 99 não cadastrada."}}) {
        QSqlQuery q(operador);
        EXPECT_FALSE(q.exec(QString::fromLatin1(c.sql))) << c.sql;
        EXPECT_TRUE(q.lastError().text().contains(QString::fromUtf8(c.erro)))
            << q.lastError().text().toStdString();
    }
    // Company 3 still has exactly one layout after the refused calls.
    EXPECT_EQ(
        scalar(superuser(),
               QStringLiteral("select count(*) from novra_pec.importacao_carcaca where codigo_empresa = 3"))
            .toInt(),
        1);
    scratch.closeConnection(QStringLiteral("layout_operador"));
}

TEST_F(LayoutImportacaoTest, EachDemonstrationLayoutReadsItsSampleFileIntoItsLot)
{
    struct Caso {
        double layout, empresa;
        const char *formato, *arquivo;
        double lote;
        int animais;
    };
    // Layout 1 reads a delimited file into lot 2, with 6 animals. Layout 2 reads a fixed-position
    // file into lot 10, with 4 animals.
    const Caso casos[] = {{1, 1, "C", "lote_2_delimitado.txt", 2, 6},
                          {2, 2, "B", "lote_10_posicoes_fixas.txt", 10, 4}};
    // The translation tables of the fields that carry supplier codes.
    const QHash<QString, QPair<QString, QString>> traducoes{
        {QStringLiteral("Gênero"),
         {QStringLiteral("especie_gado_integra"), QStringLiteral("id_especie_gado_origem")}},
        {QStringLiteral("Destino"),
         {QStringLiteral("tipificacao_gado_integra"), QStringLiteral("id_tipificacao_gado_origem")}},
        {QStringLiteral("Tipificação"),
         {QStringLiteral("tipificacao_carcaca_integra"),
          QStringLiteral("id_tipificacao_carcaca_origem::text")}},
        {QStringLiteral("Qualidade"),
         {QStringLiteral("qualidade_carcaca_integra"), QStringLiteral("id_qualidade_carcaca_origem")}},
        {QStringLiteral("Idade"), {QStringLiteral("idade_integra"), QStringLiteral("id_idade_origem")}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.arquivo);
        EXPECT_EQ(scalar(superuser(),
                         QStringLiteral("select concat_ws('|', codigo_empresa, formato_arquivo) from"
                                        " novra_pec.importacao_carcaca where id_importacao_carcaca = ?"),
                         {c.layout})
                      .toString(),
                  QStringLiteral("%1|%2").arg(c.empresa).arg(QString::fromLatin1(c.formato)));
        EXPECT_EQ(nomes(c.layout), ordenados(kCampos));

        struct Campo {
            QString nome;
            int csv, inicial, final;
        };
        QList<Campo> lidos;
        // Only imported fields are read, together with both their CSV position and their fixed
        // start and end positions; the file's format decides which of them is used.
        QSqlQuery q = exec(superuser(),
                           QStringLiteral("select nome_campo, posicao_csv, posicao_inicial, posicao_final"
                                          " from novra_pec.importacao_carcaca_campos"
                                          " where id_importacao_carcaca = ? and importar = 1"),
                           {c.layout});
        while (q.next())
            lidos << Campo{q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt()};

        QFile arquivo(pesagem::pgserver::PrivateServer::sqlFolder() + QStringLiteral("/samples/") +
                      QString::fromLatin1(c.arquivo));
        ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly)) << arquivo.fileName().toStdString();
        QSet<QString> sequencias;
        // Lines are split on newline with any carriage return removed, so CRLF files read the
        // same. Blank lines, including the empty piece after a final newline, are skipped.
        for (const QByteArray &bruta : arquivo.readAll().split('\n')) {
            const QString linha = QString::fromLatin1(bruta).remove(QLatin1Char('\r'));
            if (linha.trimmed().isEmpty())
                continue;
            for (const Campo &campo : lidos) {
                // CSV positions start at 1, so field 3 is piece index 2. Fixed positions are
                // inclusive, so positions 5 to 8 become mid(4, 4). value() gives an empty string
                // when a line has fewer pieces than expected.
                const QString texto = c.formato[0] == 'C'
                                          ? linha.split(QLatin1Char(';')).value(campo.csv - 1)
                                          : linha.mid(campo.inicial - 1, campo.final - campo.inicial + 1);
                SCOPED_TRACE((campo.nome + QStringLiteral(" = ") + texto).toStdString());
                // Sequences are stored as normalised numbers, so "007" and "7" count as the same
                // animal.
                if (campo.nome == QStringLiteral("Sequência Abate"))
                    sequencias << QString::number(texto.toInt());
                if (campo.nome == QStringLiteral("Lote Abate")) {
                    // The file's lot field must match the sequencia of the lot the case names.
                    EXPECT_EQ(
                        texto.toDouble(),
                        scalar(superuser(),
                               QStringLiteral(
                                   "select sequencia from novra_pec.lote_abate where id_lote_abate = ?"),
                               {c.lote})
                            .toDouble());
                }
                const auto t = traducoes.constFind(campo.nome);
                if (t == traducoes.constEnd())
                    continue;
                // The supplier code must have exactly one row in its translation table. That row
                // must belong to the supplier-integration record that matches, by CNPJ, the
                // supplier of this layout.
                const QString traduz =
                    QStringLiteral(
                        "select count(*) from novra_pec.%1 t"
                        " join novra_ven.fornecedor_integracao fi"
                        "   on fi.id_fornecedor_integracao = t.id_fornecedor_integracao"
                        " join novra_mat.fornecedor f on fi.cnpj = f.cgc"
                        " join novra_pec.importacao_carcaca i on i.codigo_fornecedor = f.codigo_fornecedor"
                        " where i.id_importacao_carcaca = ? and t.%2 = ?")
                        .arg(t->first, t->second);
                // Only Tipificação codes are normalised, for example "05" becomes "5", to match
                // the text form of the numeric origin column.
                const QString codigo =
                    campo.nome == QStringLiteral("Tipificação") ? QString::number(texto.toDouble()) : texto;
                EXPECT_EQ(scalar(superuser(), traduz, {c.layout, codigo}).toInt(), 1);
            }
        }
        // The number of distinct sequences must equal the lot's head count, which is also the sum
        // of its pen quantities.
        EXPECT_EQ(sequencias.size(), c.animais);
        EXPECT_EQ(
            scalar(superuser(),
                   QStringLiteral(
                       "select sum(quantidade) from novra_pec.lote_abate_curral where id_lote_abate = ?"),
                   {c.lote})
                .toInt(),
            c.animais)
            << "the file holds the lot's head";
    }
}

} // namespace
