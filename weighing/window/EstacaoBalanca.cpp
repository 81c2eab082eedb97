/*
 * Reads a company's scale-station row and builds the link's configuration from it, column by
 * column. The row is selected whole and each column is looked up by name, so a column the database
 * lacks reads like a null one. Null or blank columns keep ConfigBalanca's defaults. An unknown
 * format or return rule throws ErroConfiguracaoBalanca.
 */
#include "weighing/window/EstacaoBalanca.h"

#include "common/RotinasComuns.h"
#include "platform/db/TempQuery.h"
#include "weighing/lot/ModeloPesagem.h"

namespace pesagem::weighing::estacao {

namespace {

/// The whole row, so that a database without the link's columns reads as a station without one.
QStringList linhaDaEstacao()
{
    return comNomes(uR"(
SELECT *
  FROM {tabela::ParametroBalanca}
 WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA
   AND ESTACAO = :ESTACAO)");
}

} // namespace

std::optional<balanca::ConfigBalanca> ligacaoDaEstacao(double codigoEmpresa, const QString &estacao)
{
    db::TempQuery q;
    q->sql() = linhaDaEstacao();
    q->paramByName(QStringLiteral("CODIGO_EMPRESA")).setDouble(codigoEmpresa);
    // An empty workstation name means this terminal's name.
    q->paramByName(QStringLiteral("ESTACAO")).setText(estacao.isEmpty() ? common::NomeTerminal() : estacao);
    q->open();
    db::Field *ligacao = q->findField(QStringLiteral("BALANCA_LIGACAO"));
    // No row, no BALANCA_LIGACAO column, or a blank value: the station has no link.
    if (q->isEmpty() || !ligacao || ligacao->asString().trimmed().isEmpty())
        return std::nullopt;

    // coluna yields nothing for a missing or null column. inteiro truncates through double (9600.0
    // → 9600). texto trims and falls back on blank. numero keeps the absence, so unbounded limits
    // stay empty.
    auto coluna = [&q](const char *nome) -> std::optional<QVariant> {
        const db::Field *f = q->findField(QString::fromLatin1(nome));
        if (!f || f->isNull())
            return std::nullopt;
        return f->value();
    };
    auto inteiro = [&](const char *nome, int padrao) {
        const auto v = coluna(nome);
        return v ? int(v->toDouble()) : padrao;
    };
    auto texto = [&](const char *nome, const QString &padrao) {
        const auto v = coluna(nome);
        const QString t = v ? v->toString().trimmed() : QString();
        return t.isEmpty() ? padrao : t;
    };
    auto numero = [&](const char *nome) -> std::optional<double> {
        const auto v = coluna(nome);
        return v ? std::optional<double>(v->toDouble()) : std::nullopt;
    };

    balanca::ConfigBalanca c;
    c.conexao = ligacao->asString().trimmed();
    c.baud = inteiro("BALANCA_BAUD", c.baud);
    c.bitsDados = inteiro("BALANCA_BITS_DADOS", c.bitsDados);
    const QString paridade = texto("BALANCA_PARIDADE", QStringLiteral("N"));
    // texto never returns empty here, so at(0) exists; "even" and "E" both give 'E'.
    c.paridade = paridade.at(0).toUpper();
    c.bitsParada = inteiro("BALANCA_BITS_PARADA", c.bitsParada);
    const QString formato = texto("BALANCA_FORMATO", QStringLiteral("CSV"));
    const std::optional<balanca::Formato> f = balanca::formatoDeNome(formato);
    if (!f)
        throw balanca::ErroConfiguracaoBalanca(
            QStringLiteral("O formato \"%1\" da balança não é CSV, STX, STX-CS nem REGEX.").arg(formato));
    c.formato = *f;
    c.padrao = texto("BALANCA_PADRAO", {});
    // Lower-cased so "KG" compares equal to the readings' unit "kg".
    c.unidade = texto("BALANCA_UNIDADE", QStringLiteral("kg")).toLower();
    c.capacidade = numero("BALANCA_CAPACIDADE");
    c.pesoMinimo = numero("BALANCA_PESO_MINIMO");
    c.leiturasEstaveis = inteiro("BALANCA_LEITURAS_ESTAVEIS", c.leiturasEstaveis);
    // Between two captures: the hook emptied unless the row says otherwise.
    const QString retorno = texto("BALANCA_RETORNO", QStringLiteral("ZERO")).toUpper();
    if (retorno == u"ZERO")
        c.regraRetorno = balanca::RegraRetorno::Zero;
    else if (retorno == u"DIFERENCA")
        c.regraRetorno = balanca::RegraRetorno::Diferenca;
    else if (retorno == u"NENHUM")
        c.regraRetorno = balanca::RegraRetorno::Desligada;
    else
        throw balanca::ErroConfiguracaoBalanca(
            QStringLiteral("A regra de retorno \"%1\" da balança não é ZERO, DIFERENCA nem NENHUM.")
                .arg(retorno));
    c.zonaZero = numero("BALANCA_ZONA_ZERO");
    c.diferencaMinima = numero("BALANCA_DIFERENCA_MINIMA");
    // Only the value 1 allows net captures; null, 0 or any other number keeps gross only.
    c.capturaLiquido = inteiro("BALANCA_LIQUIDO", 0) == 1;
    c.tempoAssentamentoMs = inteiro("BALANCA_TEMPO_ASSENTAMENTO", c.tempoAssentamentoMs);
    return c;
}

} // namespace pesagem::weighing::estacao
