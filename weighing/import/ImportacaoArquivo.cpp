/*
 * Runs one scale-file import from start to finish, and builds the lot context and lot company that
 * a run without the weighing window needs. executar refuses a lot of another company, a company
 * without a layout, or a file with no data line. It then sends every line through lerLinha into
 * the working set, checks the final count, writes the lot and archives the text. m_etapa records
 * the stage reached, so a caller catching the exception can tell whether the lot was already
 * written.
 */
#include "weighing/import/ImportacaoArquivo.h"

#include "common/RotinasComuns.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/Format.h"
#include "platform/db/TempQuery.h"
#include "weighing/import/ConsultasImportacao.h"
#include "weighing/lot/ConsultasPesagem.h"

#include <algorithm>

namespace pesagem::weighing {

namespace {
using db::kDataBase;
namespace campo = consultas::campo;
namespace param = consultas::param;
} // namespace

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

void ImportacaoArquivo::executar(const arquivo::TextoArquivo &texto, const Progresso &leitura,
                                 const Progresso &escrita)
{
    // The stage is reset at the start, so an object run twice does not report the previous run's
    // stage if this run fails early.
    m_etapa = Etapa::Leitura;
    // The layout and the weight classes are the lot's own company's: under another company the
    // run would write that company's classes into this lot.
    const double lote = m_contexto.lote.idLoteAbate;
    const std::optional<EmpresaDoLote> empresa = empresaDoLote(lote);
    // A lot with no company row gives nullopt, and the check is skipped; only a company that
    // differs from the context's refuses the run.
    if (empresa && empresa->codigo != m_contexto.codigoEmpresa)
        throw ErroImportacao(
            QStringLiteral(
                "Atenção! O lote de abate %1 pertence à empresa %2 (%3), não à empresa %4 escolhida.")
                .arg(fmt::floatToStr(lote), fmt::floatToStr(empresa->codigo), empresa->nome,
                     fmt::floatToStr(m_contexto.codigoEmpresa)));
    if (!m_leiaute.existe)
        throw ErroImportacao(mensagemSemLeiaute());
    bool temDados = false;
    // The first pass only looks for one non-blank line. Once temDados is true, the ||
    // short-circuits, and linhaEmBranco is not called for the rest of the file.
    texto.paraCadaLinha([&](QStringView linha) { temDados = temDados || !arquivo::linhaEmBranco(linha); });
    if (!temDados)
        throw ErroImportacao(mensagemSemLinhas());

    // The total counts every line, blank ones included, so the second pass reports numero up to
    // exactly total.
    const qint64 total = texto.quantidadeLinhas();
    if (leitura)
        leitura(0, total);
    // The set is emptied before reading, so a second executar does not carry the rows of an
    // earlier run.
    m_conjunto.esvaziar();
    // One record serves every line. lerLinha resets only the six defaulted fields, so any other
    // field that the layout does not import keeps the value of an earlier line.
    TCarcacaPesagem registro;
    qint64 numero = 0;
    texto.paraCadaLinha([&](QStringView linha) {
        // The pre-increment numbers lines from 1, and every line is noted, blank or not, before it
        // is read.
        m_conjunto.anotarLinha(linha, ++numero);
        if (!arquivo::linhaEmBranco(linha)) {
            lerLinha(linha.toString(), m_leiaute, m_contexto.lote, m_tradutor, registro);
            m_conjunto.aplicar(registro);
        }
        if (leitura)
            leitura(numero, total);
    });
    // The count is checked only after all lines are applied, so nothing is written for a file that
    // fails here.
    m_conjunto.validarQuantidadeFinal();

    m_etapa = Etapa::Gravacao;
    m_conjunto.gravar(escrita);
    m_etapa = Etapa::Arquivo;
    m_conjunto.arquivar(texto);
    m_etapa = Etapa::Concluida;
}

std::optional<EmpresaDoLote> empresaDoLote(double idLoteAbate)
{
    db::TempQuery q(kDataBase);
    q->sql() = consultas::empresaDoLote();
    q->paramByName(param::IdLoteAbate).setDouble(idLoteAbate);
    q->open();
    if (q->isEmpty())
        return std::nullopt;
    return EmpresaDoLote{q->fieldByName(campo::CodigoEmpresa).asFloat(),
                         q->fieldByName(campo::RazaoSocial).asString()};
}

ContextoImportacao contextoDoLote(double idLoteAbate, double codigoEmpresa)
{
    ContextoImportacao c;
    db::TempQuery lote(kDataBase);
    lote->sql() = consultas::loteAbate();
    lote->paramByName(param::IdLoteAbate).setDouble(idLoteAbate);
    lote->open();
    // A missing lot stops the run before the parameter query.
    if (lote->isEmpty())
        throw ErroImportacao(
            QStringLiteral("Atenção! Lote de abate %1 não encontrado.").arg(fmt::floatToStr(idLoteAbate)));
    c.lote.idLoteAbate = idLoteAbate;
    c.lote.lote = lote->fieldByName(campo::Lote).asFloat();
    c.lote.data = lote->fieldByName(campo::Data).asDateTime();
    c.codigoEmpresa = codigoEmpresa;

    db::TempQuery parametro(kDataBase);
    parametro->sql() = consultas::parametro();
    parametro->paramByName(param::CodigoEmpresa).setDouble(codigoEmpresa);
    parametro->open();
    // Without a parameter row for the company, the tare is 0.
    c.tara = parametro->isEmpty() ? 0 : parametro->fieldByName(campo::TaraPesagemCarcaca).asFloat();
    c.nomeTerminal = common::NomeTerminal();
    return c;
}

} // namespace pesagem::weighing
