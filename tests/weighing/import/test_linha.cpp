// A line of a scale file turned into a line record: defaults, the field loop, the checks on
// the lot, the field prefix of every failure, the values' conversions. The translation is a
// table of the test's own here; the database one is tested in test_importacao.cpp.
#include "platform/db/Format.h"
#include "weighing/import/LinhaImportacao.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace pesagem;
using namespace pesagem::weighing;

namespace {

// A translator built from the test's own rules, which records every code it is asked for. Typing
// codes are read as a number and divided by 10, so "X1" fails the conversion. Species follow the
// map, and an unknown species throws the de-para message. Any other table returns the code's
// length, so "ab" gives 2 and an empty code gives 0.
class TradutorTabela : public Tradutor {
public:
    QMap<QString, double> especies{{"M", 1}, {"F", 2}};
    QStringList pedidos;
    Valor traduzir(TabelaDePara tabela, const QString &codigo) override
    {
        pedidos << codigo;
        if (tabela == TabelaDePara::TipificacaoCarcaca)
            return Valor::numero(fmt::strToFloat(codigo) / 10);
        if (tabela == TabelaDePara::Especie && especies.contains(codigo))
            return Valor::numero(especies.value(codigo));
        if (tabela != TabelaDePara::Especie)
            return Valor::numero(codigo.size());
        throw ErroImportacao(mensagemDePara(tabela, codigo));
    }
};

// A delimited field has a column position and a zero start and end; a fixed field has position 0
// and an inclusive start and end.
CampoLeiaute csv(const QString &nome, qint64 pos, bool importar = true)
{
    return CampoLeiaute{nome, importar, pos, 0, 0};
}
CampoLeiaute fixo(const QString &nome, qint64 ini, qint64 fim, bool importar = true)
{
    return CampoLeiaute{nome, importar, 0, ini, fim};
}

// Format C is the one these tests use for delimited lines; FixedPositionsKeepSpaces switches to B
// for fixed positions. The defaults listed here are what every record starts from before the
// line's fields are read.
LeiauteImportacao leiauteCsv(std::vector<CampoLeiaute> campos)
{
    LeiauteImportacao l;
    l.existe = true;
    l.formatoArquivo = QStringLiteral("C");
    l.especiePadrao = Valor::numero(9);
    l.destinoPadrao = Valor::numero(1);
    l.tipificacaoPadrao = Valor::nulo();
    l.qualidadePadrao = Valor::numero(2);
    l.idadePadrao = Valor::numero(3);
    l.enderecoPadrao = Valor::nulo();
    l.campos = std::move(campos);
    return l;
}

// The lot that is read and checked against: lot 2, with a slaughter date of 16/12/2026 at
// midnight. The lot and date checks compare with these values.
const LoteSelecionado kLote{2, 2, QDateTime(QDate(2026, 12, 16), QTime(0, 0))};

// Returns the message of the exception fn throws, or "<nada>" when it throws nothing, so a test
// can compare both outcomes as text.
QString falha(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<nada>");
}

TEST(LinhaImportacaoTest, DelimitedLineFillsTheRecord)
{
    const LeiauteImportacao l =
        leiauteCsv({csv(campoArquivo::SequenciaAbate, 1), csv(campoArquivo::Genero, 2),
                    csv(campoArquivo::Peso1, 3), csv(campoArquivo::Peso2, 4)});
    TradutorTabela t;
    TCarcacaPesagem r;
    // The decimal point of "245.5" is stored as a comma ("245,5"), while "240,0" is kept as it is;
    // comoNumero still reads 245.5.
    lerLinha(QStringLiteral("12;M;245.5;240,0"), l, kLote, t, r);
    EXPECT_EQ(r.sequencia_abate, Valor::texto("12"));
    EXPECT_EQ(r.id_especie_gado, Valor::numero(1));
    EXPECT_EQ(r.peso1, Valor::texto("245,5"));
    EXPECT_EQ(r.peso2, Valor::texto("240,0"));
    EXPECT_DOUBLE_EQ(r.peso1.comoNumero(), 245.5);
    // the defaults of the fields not read, an empty one for the address
    EXPECT_EQ(r.id_tipificacao_gado, Valor::numero(1));
    EXPECT_EQ(r.id_tipificacao_carcaca, Valor::nulo());
    EXPECT_EQ(r.id_endereco_almoxarifado, Valor::nulo());
    // fields the layout does not read stay empty
    EXPECT_TRUE(r.data_abate.vazio());
    EXPECT_TRUE(r.registro_selecionado_reclassificacao_idade.vazio());
    // Only the gender code was sent for translation; the sequence and the weights are copied as
    // text.
    EXPECT_EQ(t.pedidos, QStringList{"M"});
}

TEST(LinhaImportacaoTest, FixedPositionsKeepSpaces)
{
    LeiauteImportacao l =
        leiauteCsv({fixo(campoArquivo::SequenciaAbate, 1, 4), fixo(campoArquivo::LoteAbate, 5, 8),
                    fixo(campoArquivo::AnimalSelecionado, 9, 10), fixo(campoArquivo::Peso1, 11, 17)});
    l.formatoArquivo = QStringLiteral("B");
    TradutorTabela t;
    TCarcacaPesagem r;
    // Positions count from 1 and include both ends: 1–4 gives "0007", and 9–10 gives "X " with its
    // trailing space kept.
    lerLinha(QStringLiteral("00070002X 0128.40"), l, kLote, t, r);
    EXPECT_EQ(r.sequencia_abate, Valor::texto("0007"));
    EXPECT_EQ(r.registro_selecionado_reclassificacao_idade, Valor::texto("X "));
    EXPECT_EQ(r.peso1, Valor::texto("0128,40"));
    // too short: the fixed-line message
    EXPECT_EQ(falha([&] { lerLinha(QStringLiteral("00070002X 0128.4"), l, kLote, t, r); }),
              QStringLiteral("Atenção! Arquivo inválido! Esperado 17, localizado 16 colunas na linha."));
}

TEST(LinhaImportacaoTest, DefaultsAreReloadedButReadFieldsAreOverwritten)
{
    const LeiauteImportacao l =
        leiauteCsv({csv(campoArquivo::SequenciaAbate, 1), csv(campoArquivo::Genero, 2, false),
                    csv(campoArquivo::Idade, 3)});
    TradutorTabela t;
    TCarcacaPesagem r;
    // Idade "ab" becomes 2 through the length rule of the translator.
    lerLinha(QStringLiteral("1;M;ab"), l, kLote, t, r);
    EXPECT_EQ(r.id_idade, Valor::numero(2));
    // The record is changed by hand to show that the next read reloads every default. Gênero is
    // not imported, so its default 9 comes back instead of 77.
    r.id_especie_gado = Valor::numero(77);
    lerLinha(QStringLiteral("2;M;"), l, kLote, t, r);
    EXPECT_EQ(r.id_especie_gado, Valor::numero(9)) << "default reloaded, the unread Gênero is never cut";
    EXPECT_EQ(r.id_idade, Valor::numero(0)) << "an empty code is translated too";
    EXPECT_EQ(r.sequencia_abate, Valor::texto("2"));
}

TEST(LinhaImportacaoTest, AnUnknownNameStillCountsForTheLineLength)
{
    const LeiauteImportacao l =
        leiauteCsv({csv(campoArquivo::SequenciaAbate, 1), csv(QStringLiteral("Observação"), 5)});
    TradutorTabela t;
    TCarcacaPesagem r;
    // The unnamed field at column 5 is counted in the required field count but fills nothing in
    // the record, so no code is ever sent to the translator.
    EXPECT_EQ(falha([&] { lerLinha(QStringLiteral("1;2;3;4"), l, kLote, t, r); }),
              QStringLiteral("Atenção! Arquivo CSV inválido! Esperado 5, localizado 4 campos."));
    lerLinha(QStringLiteral("1;2;3;4;5"), l, kLote, t, r);
    EXPECT_EQ(r.sequencia_abate, Valor::texto("1"));
    EXPECT_TRUE(t.pedidos.isEmpty());
}

TEST(LinhaImportacaoTest, FieldFailuresCarryThePrefix)
{
    struct Caso {
        const char *nome;
        CampoLeiaute campo;
        const char *linha;
        QString esperado;
    };
    const QString cr(u'\r');
    // Each case reads field 1 as the sequence plus the field under test. The message is "Campo
    // <name> inválido", a carriage return, then the cause. A lot written as "0003" is read as 3,
    // and an empty third field counts as an absent date.
    const Caso casos[] = {
        {"date of another day", csv(campoArquivo::DataAbate, 2), "1;15/12/2026",
         "Atenção! Campo Data Abate inválido" + cr +
             "Atenção! Data Abate Importada 15/12/2026 é diferente da Data de Abate do Lote selecioando "
             "16/12/2026"},
        {"date absent", csv(campoArquivo::DataAbate, 3), "1;16/12/2026;",
         "Atenção! Campo Data Abate inválido" + cr +
             "Atenção! Data de Abate não localizada no arquivo, verifique as configurações de importação"},
        {"date not a date", csv(campoArquivo::DataAbate, 2), "1;32/12/2026",
         "Atenção! Campo Data Abate inválido" + cr + "'32/12/2026' não é uma data e hora válida"},
        {"lot differs", csv(campoArquivo::LoteAbate, 2), "1;0003",
         "Atenção! Campo Lote Abate inválido" + cr +
             "Atenção! O número do lote importado 3 é diferente do Lote selecioando 2"},
        {"lot absent", csv(campoArquivo::LoteAbate, 2), "1;",
         "Atenção! Campo Lote Abate inválido" + cr +
             "Atenção! Lote de Abate não localizada no arquivo, verifique as configurações de importação"},
        {"lot not a number", csv(campoArquivo::LoteAbate, 2), "1;L2",
         "Atenção! Campo Lote Abate inválido" + cr + "'L2' não é um número válido"},
        {"species without translation", csv(campoArquivo::Genero, 2), "1;Z",
         "Atenção! Campo Gênero inválido" + cr +
             "Atenção! É necessário Configurar o \"de para\" para o Gênero/Espécie Z em Fornecedor "
             "Integração "},
        {"typing not a number", csv(campoArquivo::Tipificacao, 2), "1;X1",
         "Atenção! Campo Tipificação inválido" + cr + "'X1' não é um número válido"},
    };
    for (const Caso &c : casos) {
        const LeiauteImportacao l = leiauteCsv({csv(campoArquivo::SequenciaAbate, 1), c.campo});
        TradutorTabela t;
        TCarcacaPesagem r;
        EXPECT_EQ(falha([&] { lerLinha(QString::fromUtf8(c.linha), l, kLote, t, r); }), c.esperado) << c.nome;
    }
    // the same lot and date pass; a date with the lot's day and a number with zeros
    const LeiauteImportacao l =
        leiauteCsv({csv(campoArquivo::LoteAbate, 1), csv(campoArquivo::DataAbate, 2)});
    TradutorTabela t;
    TCarcacaPesagem r;
    EXPECT_EQ(falha([&] { lerLinha(QStringLiteral("0002;16/12/2026"), l, kLote, t, r); }),
              QStringLiteral("<nada>"));
}

TEST(LinhaImportacaoTest, ChecksRunInTheOrderOfTheFields)
{
    // the lot stands before the date in the line: its failure is the one reported
    const LeiauteImportacao l =
        leiauteCsv({csv(campoArquivo::LoteAbate, 1), csv(campoArquivo::DataAbate, 2)});
    TradutorTabela t;
    TCarcacaPesagem r;
    EXPECT_TRUE(falha([&] {
                    // Both the lot (9) and the date are wrong; the lot comes first in the line, so
                    // its failure is the one that reaches the caller.
                    lerLinha(QStringLiteral("9;01/01/2000"), l, kLote, t, r);
                }).startsWith(QStringLiteral("Atenção! Campo Lote Abate inválido")));
}

TEST(LinhaImportacaoTest, ValueConversions)
{
    EXPECT_EQ(Valor().comoNumero(), 0);
    EXPECT_EQ(Valor::numero(7).comoNumero(), 7);
    // Text is read with a dot for thousands and a comma for decimals. Empty text and null cannot
    // be converted, while a default-constructed Valor reads as 0.
    EXPECT_EQ(Valor::texto("1.234,5").comoNumero(), 1234.5);
    EXPECT_THROW(Valor::texto("").comoNumero(), fmt::ConvertError);
    EXPECT_THROW(Valor::nulo().comoNumero(), fmt::ConvertError);
    EXPECT_EQ(Valor::nulo().comoNumeroOuZero(), 0);
    EXPECT_EQ(Valor::deVariant(QVariant()), Valor::nulo());
    EXPECT_EQ(Valor::deVariant(QVariant(3.0)), Valor::numero(3));
    EXPECT_EQ(Valor::numero(2.5).comoTexto(), QStringLiteral("2,5"));
}

TEST(LinhaImportacaoTest, MaximaTakeOnlyImportedFields)
{
    LeiauteImportacao l =
        leiauteCsv({csv(campoArquivo::SequenciaAbate, 3), csv(campoArquivo::Genero, 9, false)});
    l.campos.push_back(fixo(campoArquivo::Peso1, 10, 40));
    l.campos.push_back(fixo(campoArquivo::Peso2, 41, 80, false));
    // Only imported fields count. Gênero at column 9 is skipped, so the field count is 3; Peso2
    // ending at 80 is skipped, so the longest line is 40. An empty layout gives 0.
    EXPECT_EQ(l.quantidadeMaximaCamposCsv(), 3);
    EXPECT_EQ(l.tamanhoMaximoLinhaBloco(), 40);
    EXPECT_EQ(LeiauteImportacao().quantidadeMaximaCamposCsv(), 0);
}

} // namespace
