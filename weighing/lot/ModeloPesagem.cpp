#include "weighing/lot/ModeloPesagem.h"

#include "platform/db/Vendor.h"

#include <stdexcept>

namespace pesagem::weighing {

namespace {

struct Nome {
    QStringView marca;
    const QString *valor;
    bool rotina = false;
};

/// Every name of the vocabulary, as statements mark it.
const Nome kNomes[] = {
    {u"tabela::CarcacaPesagem", &tabela::CarcacaPesagem},
    {u"tabela::RegistroAbate", &tabela::RegistroAbate},
    {u"tabela::HistoricoAberturaCamara", &tabela::HistoricoAberturaCamara},
    {u"tabela::HistoricoAberturaCamaraItem", &tabela::HistoricoAberturaCamaraItem},
    {u"tabela::LoteAbate", &tabela::LoteAbate},
    {u"tabela::LoteAbateCurral", &tabela::LoteAbateCurral},
    {u"tabela::OrdemCompraGado", &tabela::OrdemCompraGado},
    {u"tabela::RecebimentoGado", &tabela::RecebimentoGado},
    {u"tabela::ItemRecebimentoGado", &tabela::ItemRecebimentoGado},
    {u"tabela::Acerto", &tabela::Acerto},
    {u"tabela::AcertoLote", &tabela::AcertoLote},
    {u"tabela::EspecieGado", &tabela::EspecieGado},
    {u"tabela::ClassificacaoPesagem", &tabela::ClassificacaoPesagem},
    {u"tabela::QualidadeCarcaca", &tabela::QualidadeCarcaca},
    {u"tabela::TipificacaoGado", &tabela::TipificacaoGado},
    {u"tabela::EstoqueQuarteio", &tabela::EstoqueQuarteio},
    {u"tabela::TipificacaoCarcaca", &tabela::TipificacaoCarcaca},
    {u"tabela::OcorrenciaAbate", &tabela::OcorrenciaAbate},
    {u"tabela::Idade", &tabela::Idade},
    {u"tabela::Entidade", &tabela::Entidade},
    {u"tabela::Produto", &tabela::Produto},
    {u"tabela::LinhaProducao", &tabela::LinhaProducao},
    {u"tabela::Empresa", &tabela::Empresa},
    {u"tabela::ParametroBalanca", &tabela::ParametroBalanca},
    {u"tabela::Camara", &tabela::Camara},
    {u"tabela::EnderecoAlmoxarifado", &tabela::EnderecoAlmoxarifado},
    {u"tabela::Almoxarifado", &tabela::Almoxarifado},
    {u"tabela::HistoricoBloqueioEndereco", &tabela::HistoricoBloqueioEndereco},
    {u"tabela::MotivoBloqueioEndereco", &tabela::MotivoBloqueioEndereco},
    {u"tabela::Parametros", &tabela::Parametros},
    {u"tabela::ConfigNovra", &tabela::ConfigNovra},
    {u"tabela::ImportacaoCarcaca", &tabela::ImportacaoCarcaca},
    {u"tabela::ImportacaoCarcacaCampos", &tabela::ImportacaoCarcacaCampos},
    {u"tabela::Fornecedor", &tabela::Fornecedor},
    {u"tabela::FornecedorIntegracao", &tabela::FornecedorIntegracao},
    {u"tabela::EspecieGadoIntegra", &tabela::EspecieGadoIntegra},
    {u"tabela::TipificacaoGadoIntegra", &tabela::TipificacaoGadoIntegra},
    {u"tabela::TipificacaoCarcacaIntegra", &tabela::TipificacaoCarcacaIntegra},
    {u"tabela::QualidadeCarcacaIntegra", &tabela::QualidadeCarcacaIntegra},
    {u"tabela::IdadeIntegra", &tabela::IdadeIntegra},
    {u"tabela::CarcacaPesagemImportacao", &tabela::CarcacaPesagemImportacao},
    {u"tabela::LoteAbateArquivo", &tabela::LoteAbateArquivo},
    {u"sequencia::CarcacaPesagem", &sequencia::CarcacaPesagem},
    {u"sequencia::CarcacaPesagemImportacao", &sequencia::CarcacaPesagemImportacao},
    {u"sequencia::LoteAbateArquivo", &sequencia::LoteAbateArquivo},
    {u"configuracao::VersaoControleEstoque", &configuracao::VersaoControleEstoque},
    {u"configuracao::GerarEstoqueAbate", &configuracao::GerarEstoqueAbate},
    {u"rotina::PermissaoEmpresa", &rotina::PermissaoEmpresa, true},
    {u"rotina::GetEmpresa", &rotina::GetEmpresa, true},
    {u"rotina::SomaEspecieGado", &rotina::SomaEspecieGado, true},
    {u"rotina::EncerrarPesagem", &rotina::EncerrarPesagem, true},
    {u"rotina::LiberarPesagem", &rotina::LiberarPesagem, true},
    {u"rotina::GeraQuarteio", &rotina::GeraQuarteio, true},
    {u"rotina::EstornaQuarteio", &rotina::EstornaQuarteio, true},
    {u"rotina::RecusaLoteEncerrado", &rotina::RecusaLoteEncerrado, true},
};

QString nomePorMarca(QStringView marca)
{
    for (const Nome &n : kNomes)
        if (n.marca == marca)
            return n.rotina ? db::vendor::routineName(*n.valor) : *n.valor;
    throw std::logic_error("nome desconhecido no comando: {" + marca.toString().toStdString() + "}");
}

} // namespace

QStringList comNomes(QStringView texto)
{
    QString s;
    s.reserve(texto.size());
    qsizetype i = 0;
    while (i < texto.size()) {
        const qsizetype abre = texto.indexOf(u'{', i);
        const qsizetype fecha = abre < 0 ? -1 : texto.indexOf(u'}', abre);
        if (fecha < 0) {
            s += texto.mid(i);
            break;
        }
        s += texto.mid(i, abre - i);
        s += nomePorMarca(texto.mid(abre + 1, fecha - abre - 1));
        i = fecha + 1;
    }
    QStringList linhas = s.split(u'\n');
    while (!linhas.isEmpty() && linhas.front().trimmed().isEmpty())
        linhas.removeFirst();
    while (!linhas.isEmpty() && linhas.back().trimmed().isEmpty())
        linhas.removeLast();
    return linhas;
}

} // namespace pesagem::weighing
