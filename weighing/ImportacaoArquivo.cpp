/*
 * Imports a carcass file into a lot in three stages: read every line into the layout-driven set,
 * save it, then archive the file text. m_etapa records the stage reached, so a caller catching an
 * error can tell where it stopped. contextoDoLote() gathers the lot, tare and terminal name that
 * the import needs.
 */
#include "weighing/ImportacaoArquivo.h"

#include "common/RotinasComuns.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/Format.h"
#include "platform/db/TempQuery.h"
#include "weighing/ConsultasImportacao.h"
#include "weighing/ConsultasPesagem.h"

#include <algorithm>

namespace pesagem::weighing {

namespace {
using db::kDataBase;
}

QString mensagemSemLeiaute()
{
    return QStringLiteral("Atenção! A empresa selecionada não tem configuração de importação de carcaças.");
}

QString mensagemSemLinhas()
{
    return QStringLiteral("Atenção! O arquivo não tem nenhuma linha de dados.");
}

ImportacaoArquivo::ImportacaoArquivo(const LeiauteImportacao &leiaute, const ContextoImportacao &contexto)
    : m_leiaute(leiaute), m_contexto(contexto), m_tradutor(leiaute.codigoFornecedor),
      m_conjunto(leiaute, contexto)
{
}

void ImportacaoArquivo::executar(const QStringList &linhas, const Progresso &leitura,
                                 const Progresso &escrita)
{
    m_etapa = Etapa::Leitura;
    if (!m_leiaute.existe)
        throw ErroImportacao(mensagemSemLeiaute());
    // An empty list also lands here, since all_of over no lines is true.
    if (std::all_of(linhas.cbegin(), linhas.cend(), arquivo::linhaEmBranco))
        throw ErroImportacao(mensagemSemLinhas());

    const qint64 total = linhas.size();
    if (leitura)
        leitura(0, total);
    // Cleared first so each call starts from an empty set.
    m_conjunto.esvaziar();
    // One record is reused for every line: it is passed to lerLinha for each non-blank line and
    // then to aplicar.
    TCarcacaPesagem registro;
    for (qint64 i = 0; i < total; ++i) {
        const QString &linha = linhas.at(i);
        // Every line is noted, blank ones included, numbered from 1 as in the file. Only non-blank
        // lines are parsed.
        m_conjunto.anotarLinha(linha, i + 1);
        if (!arquivo::linhaEmBranco(linha)) {
            lerLinha(linha, m_leiaute, m_contexto.lote, m_tradutor, registro);
            m_conjunto.aplicar(registro);
        }
        if (leitura)
            leitura(i + 1, total);
    }
    m_conjunto.validarQuantidadeFinal();

    // Saving starts only after the whole file was read and the final count validated. If a stage
    // throws, m_etapa stays at that stage; it reaches Concluida only after archiving.
    m_etapa = Etapa::Gravacao;
    m_conjunto.gravar(escrita);
    m_etapa = Etapa::Arquivo;
    m_conjunto.arquivar(linhas);
    m_etapa = Etapa::Concluida;
}

ContextoImportacao contextoDoLote(double idLoteAbate, double codigoEmpresa)
{
    ContextoImportacao c;
    db::TempQuery lote(kDataBase);
    lote->sql() = consultas::loteAbate();
    lote->paramByName(QStringLiteral("id_lote_abate")).setDouble(idLoteAbate);
    lote->open();
    if (lote->isEmpty())
        throw ErroImportacao(
            QStringLiteral("Atenção! Lote de abate %1 não encontrado.").arg(fmt::floatToStr(idLoteAbate)));
    c.lote.idLoteAbate = idLoteAbate;
    c.lote.lote = lote->fieldByName(QStringLiteral("LOTE")).asFloat();
    c.lote.data = lote->fieldByName(QStringLiteral("DATA")).asDateTime();
    c.codigoEmpresa = codigoEmpresa;

    db::TempQuery parametro(kDataBase);
    parametro->sql() = consultas::parametro();
    parametro->paramByName(QStringLiteral("codigo_empresa")).setDouble(codigoEmpresa);
    parametro->open();
    // A company without a parameter row imports with zero tare.
    c.tara =
        parametro->isEmpty() ? 0 : parametro->fieldByName(QStringLiteral("TARA_PESAGEM_CARCACA")).asFloat();
    c.nomeTerminal = common::NomeTerminal();
    return c;
}

} // namespace pesagem::weighing
