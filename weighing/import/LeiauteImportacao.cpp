/*
 * Reads a company's import layout and its field list from the database, and implements
 * DeParaFornecedor, the translator of supplier codes backed by the database. carregarLeiaute opens
 * the layout query and then the field query keyed by the layout's id, and hands both datasets to
 * leiauteDe, which reads only the first layout row. DeParaFornecedor keeps one lazily prepared
 * query and one cache per translation table, both indexed by the enum's value, so each code is
 * asked of the database at most once per translator.
 */
#include "weighing/import/LeiauteImportacao.h"

#include "platform/db/DatabaseName.h"
#include "platform/db/DbError.h"
#include "platform/db/Format.h"
#include "platform/db/Query.h"
#include "platform/db/TempQuery.h"
#include "platform/db/Vendor.h"
#include "weighing/import/CodificacaoBanco.h"
#include "weighing/import/ConsultasImportacao.h"

#include <algorithm>
#include <cmath>

namespace pesagem::weighing {

namespace {

using db::kDataBase;
namespace campo = consultas::campo;
namespace param = consultas::param;

QVariant valor(const db::Query &q, int linha, const char *campo)
{
    return q.valueAt(linha, q.fieldByName(QLatin1String(campo)).index());
}

double numero(const db::Query &q, int linha, const char *campo)
{
    const QVariant v = valor(q, linha, campo);
    // An invalid variant reads as 0, so an empty numeric column of the layout becomes 0 instead of
    // failing.
    return v.isValid() ? v.toDouble() : 0;
}

/// What the codes of a translation table are, as the operator knows them.
QString nomeDaTabela(TabelaDePara tabela)
{
    switch (tabela) {
    case TabelaDePara::Especie:
        return QStringLiteral("Gênero/Espécie");
    case TabelaDePara::Destino:
        return QStringLiteral("Destino");
    case TabelaDePara::TipificacaoCarcaca:
        return QStringLiteral("Tipificação Carcaça");
    case TabelaDePara::Qualidade:
        return QStringLiteral("Qualidade");
    case TabelaDePara::Idade:
        return QStringLiteral("Idade");
    }
    // Reached only for a value outside the five enumerators; the name is then empty.
    return {};
}

/// A position as a whole number, kept within a range where arithmetic on it cannot overflow.
qint64 posicao(const db::Query &q, int linha, const char *campo)
{
    const double v = numero(q, linha, campo);
    // NaN and infinities become position 0, because llround has no defined result for them.
    if (!std::isfinite(v))
        return 0;
    // The value is clamped before rounding. For example, 3.6 becomes 4, -2.5 becomes -3 and 1e20
    // becomes 1e15. Every clamped value fits in qint64, so llround cannot fail.
    return qint64(std::llround(std::clamp(v, -1e15, 1e15)));
}

} // namespace

LeiauteImportacao leiauteDe(const db::Query &leiaute, const db::Query &campos)
{
    LeiauteImportacao l;
    // Without a layout row, the result has existe false and no fields, even when the field dataset
    // has rows.
    if (leiaute.isEmpty()) {
        return l;
    }
    l.existe = true;
    l.idImportacaoCarcaca = numero(leiaute, 0, "ID_IMPORTACAO_CARCACA");
    l.formatoArquivo = valor(leiaute, 0, "FORMATO_ARQUIVO").toString();
    l.codigoFornecedor = numero(leiaute, 0, "CODIGO_FORNECEDOR");
    l.especiePadrao = Valor::deVariant(valor(leiaute, 0, "ID_ESPECIE_PADRAO"));
    l.destinoPadrao = Valor::deVariant(valor(leiaute, 0, "ID_TIPIFICACAO_GADO_PADRAO"));
    l.tipificacaoPadrao = Valor::deVariant(valor(leiaute, 0, "ID_TIPIFICACAO_CARCACA_PADRAO"));
    l.qualidadePadrao = Valor::deVariant(valor(leiaute, 0, "ID_QUALIDADE_PADRAO"));
    l.idadePadrao = Valor::deVariant(valor(leiaute, 0, "ID_IDADE_PADRAO"));
    l.enderecoPadrao = Valor::deVariant(valor(leiaute, 0, "ID_ENDERECO_PADRAO"));
    // Only a stored 1 turns the head-count check on; null reads 0 and leaves it off.
    l.validarQuantidadeCabecas = numero(leiaute, 0, "VALIDAR_QUANTIDADE_CABECAS") == 1;
    l.idadeMesesAbaixo = numero(leiaute, 0, "IDADE_MESES_ABAIXO");
    l.idIdade = numero(leiaute, 0, "ID_IDADE");
    l.femeaMesesAcima = numero(leiaute, 0, "FEMEA_MESES_ACIMA");
    l.especieFemeaRecIdade = numero(leiaute, 0, "ID_ESPECIE_FEMEA_REC_IDADE");
    l.especieFemea = numero(leiaute, 0, "ID_ESPECIE_FEMEA");
    l.machoMesesAcima = numero(leiaute, 0, "MACHO_MESES_ACIMA");
    l.especieMachoRecIdade = numero(leiaute, 0, "ID_ESPECIE_MACHO_REC_IDADE");
    l.especieMacho = numero(leiaute, 0, "ID_ESPECIE_MACHO");
    // Fields are appended in dataset order, which the field loop later walks as it stands.
    for (int i = 0; i < campos.recordCount(); ++i) {
        CampoLeiaute c;
        c.nome = valor(campos, i, "NOME_CAMPO").toString();
        c.importar = numero(campos, i, "IMPORTAR") == 1;
        c.posicaoCsv = posicao(campos, i, "POSICAO_CSV");
        c.posicaoInicial = posicao(campos, i, "POSICAO_INICIAL");
        c.posicaoFinal = posicao(campos, i, "POSICAO_FINAL");
        l.campos.push_back(c);
    }
    return l;
}

LeiauteImportacao carregarLeiaute(double codigoEmpresa)
{
    db::TempQuery leiaute(kDataBase);
    leiaute->sql() = consultas::leiauteImportacao();
    leiaute->paramByName(param::CodigoEmpresa).setDouble(codigoEmpresa);
    leiaute->open();
    db::TempQuery campos(kDataBase);
    campos->sql() = consultas::camposImportacao();
    campos->paramByName(param::IdImportacaoCarcaca)
        .setDouble(leiaute->isEmpty() ? 0 : leiaute->fieldByName(campo::IdImportacaoCarcaca).asFloat());
    campos->open();
    return leiauteDe(*leiaute, *campos);
}

DeParaFornecedor::DeParaFornecedor(double codigoFornecedor) : m_fornecedor(codigoFornecedor) {}

DeParaFornecedor::~DeParaFornecedor() = default;

Valor DeParaFornecedor::traduzir(TabelaDePara tabela, const QString &codigo)
{
    // The enum's value, 0 to 4, indexes the two five-element arrays, which keeps each table's
    // query and cache apart.
    const auto i = std::size_t(tabela);
    QHash<QString, Valor> &traduzidos = m_traduzidos[i];
    // A cached code returns without touching the database.
    if (const auto achado = traduzidos.constFind(codigo); achado != traduzidos.cend())
        return *achado;

    std::unique_ptr<db::Query> &q = m_consultas[i];
    // Each table's query is built on its first miss and reused for every later miss.
    if (!q) {
        q = std::make_unique<db::Query>(kDataBase);
        q->sql() = consultas::dePara(tabela);
    }
    // Closed before the parameters are rebound, so open runs again with the new code.
    q->close();
    q->paramByName(param::CodigoFornecedor).setDouble(m_fornecedor);
    // The carcass-typing code is a number in its table; the others are compared as text.
    if (tabela == TabelaDePara::TipificacaoCarcaca)
        q->paramByName(param::Codigo).setDouble(fmt::strToFloat(codigo));
    else
        q->paramByName(param::Codigo).setText(codigo);
    try {
        q->open();
    } catch (const db::DbError &e) {
        // A code with a character that the database cannot store has no translation there.
        if (!db::vendor::untranslatableCharacter(e))
            throw;
        // The refusal names the code as a code of this table, so the operator sees which table was
        // being looked up.
        CaracteresGravados caracteres;
        caracteres.anotar(codigo, CaracteresGravados::Origem::Codigo, 0, nomeDaTabela(tabela));
        throw ErroImportacao(caracteres.recusa());
    }
    // An unknown code is not cached, so each line carrying it asks the database again and fails
    // again.
    if (q->isEmpty())
        throw ErroImportacao(mensagemDePara(tabela, codigo));
    const Valor id = Valor::deVariant(q->fieldByName(campo::Id).value());
    q->close();
    // Only found ids are cached, under the code exactly as cut from the line.
    traduzidos.insert(codigo, id);
    return id;
}

} // namespace pesagem::weighing
