/*
 * Fills the brace marks of statement text from a fixed table of names. preenche scans the text for
 * {…} pairs and hands each mark to preencheMarca, which writes the server's date and time, a
 * next-value subquery, a plain name, a routine name as db::vendor gives it, or, recursively, a
 * shared piece. comNomes builds the whole text into one string, then splits it into lines and
 * drops blank ones at both ends; textoComNomes joins them again. Unpaired braces and unknown marks
 * throw std::logic_error while the statement is being built.
 */
#include "weighing/lot/ModeloPesagem.h"

#include "platform/db/Vendor.h"

#include <stdexcept>

namespace pesagem::weighing {

namespace {

/// How a mark is filled.
enum class Forma {
    Nome,   ///< the name as it is
    Rotina, ///< the routine's name on the server in use
    Trecho, ///< a piece of statement, its own marks filled
};

// One entry of kNomes: the mark without its braces, the vocabulary constant it stands for, and how
// that constant is written.
struct Nome {
    QStringView marca;
    // Points at the header's constant, so each name is spelt only there.
    const QString *valor;
    Forma forma = Forma::Nome;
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
    {u"tabela::CapturaPeso", &tabela::CapturaPeso},
    {u"tabela::CapturaPesoCadeia", &tabela::CapturaPesoCadeia},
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
    {u"tabela::OcupacaoEnderecoCarcaca", &tabela::OcupacaoEnderecoCarcaca},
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
    {u"rotina::PermissaoEmpresa", &rotina::PermissaoEmpresa, Forma::Rotina},
    {u"rotina::GetEmpresa", &rotina::GetEmpresa, Forma::Rotina},
    {u"rotina::SomaEspecieGado", &rotina::SomaEspecieGado, Forma::Rotina},
    {u"rotina::EncerrarPesagem", &rotina::EncerrarPesagem, Forma::Rotina},
    {u"rotina::LiberarPesagem", &rotina::LiberarPesagem, Forma::Rotina},
    {u"rotina::GeraQuarteio", &rotina::GeraQuarteio, Forma::Rotina},
    {u"rotina::EstornaQuarteio", &rotina::EstornaQuarteio, Forma::Rotina},
    {u"rotina::RecusaLoteEncerrado", &rotina::RecusaLoteEncerrado, Forma::Rotina},
    {u"rotina::RegistraCapturaPeso", &rotina::RegistraCapturaPeso, Forma::Rotina},
    {u"trecho::MortosDoLote", &trecho::MortosDoLote, Forma::Trecho},
};

/// Pieces may hold pieces; the bound stops a piece that marks itself.
constexpr int kProfundidadeTrechos = 4;

// Only the first 80 characters of the offending text go into the message.
[[noreturn]] void recusa(const std::string &motivo, QStringView texto)
{
    throw std::logic_error(motivo + " no comando: " + texto.left(80).toString().toStdString());
}

// preenche and preencheMarca call each other, so that a piece's own marks are filled as well.
void preenche(QStringView texto, QString &s, int profundidade);

void preencheMarca(QStringView marca, QString &s, int profundidade)
{
    // Checked first, since this mark has no entry in kNomes.
    if (marca == u"servidor::DataHora") {
        s += db::vendor::serverDateTime();
        return;
    }
    // {proximo::X} is looked up as sequencia::X. For example, {proximo::CarcacaPesagem} finds
    // sequencia::CarcacaPesagem and writes "(" plus the vendor's next-value SQL for its name plus
    // ")". mid(9) skips "proximo::". With no such sequence the search below finds no entry either,
    // and the mark is refused as unknown.
    if (marca.startsWith(u"proximo::")) {
        const QString sequencia = QStringLiteral("sequencia::") + marca.mid(9).toString();
        for (const Nome &n : kNomes)
            if (n.marca == sequencia) {
                s += u'(' + db::vendor::nextValueSql(*n.valor) + u')';
                return;
            }
    }
    // Linear search; the first entry whose mark matches is used.
    for (const Nome &n : kNomes) {
        if (n.marca != marca)
            continue;
        switch (n.forma) {
        case Forma::Nome:
            s += *n.valor;
            return;
        case Forma::Rotina:
            s += db::vendor::routineName(*n.valor);
            return;
        case Forma::Trecho:
            // comNomes starts at depth 0 and each piece filled inside another adds 1, so a piece
            // reached at depth 4 is refused; a piece that marks itself throws instead of recursing
            // without end.
            if (profundidade >= kProfundidadeTrechos)
                recusa("trechos encaixados demais", marca);
            preenche(*n.valor, s, profundidade + 1);
            return;
        }
    }
    // Each case above returns, so this is reached only when no entry matches.
    throw std::logic_error("nome desconhecido no comando: {" + marca.toString().toStdString() + "}");
}

void preenche(QStringView texto, QString &s, int profundidade)
{
    qsizetype i = 0;
    // i is the start of the text not yet copied; each pass copies up to one mark and moves past
    // its '}'.
    while (i < texto.size()) {
        const qsizetype abre = texto.indexOf(u'{', i);
        const qsizetype fecha = texto.indexOf(u'}', i);
        if (abre < 0 && fecha < 0)
            break;
        // A '}' with no '{' before it is refused. For example, in "a}b{c}", fecha is 1 and abre is
        // 3.
        if (abre < 0 || (fecha >= 0 && fecha < abre))
            recusa("chave '}' sem '{'", texto.mid(fecha));
        // A second '{' before the '}' leaves the first one open, so marks cannot contain braces:
        // "{a{b}" is refused.
        const qsizetype outra = texto.indexOf(u'{', abre + 1);
        if (fecha < 0 || (outra >= 0 && outra < fecha))
            recusa("chave '{' sem '}'", texto.mid(abre));
        // The text between marks is copied as it stands, then the mark's filling follows.
        s += texto.mid(i, abre - i);
        preencheMarca(texto.mid(abre + 1, fecha - abre - 1), s, profundidade);
        i = fecha + 1;
    }
    // Appends what follows the last mark, or the whole text when it has no braces.
    s += texto.mid(i);
}

} // namespace

QStringList comNomes(QStringView texto)
{
    QString s;
    s.reserve(texto.size());
    preenche(texto, s, 0);
    // Only blank lines at the ends are dropped. The empty first line that a raw literal opening
    // with a newline leaves is removed, while blank lines inside the statement stay.
    QStringList linhas = s.split(u'\n');
    while (!linhas.isEmpty() && linhas.front().trimmed().isEmpty())
        linhas.removeFirst();
    while (!linhas.isEmpty() && linhas.back().trimmed().isEmpty())
        linhas.removeLast();
    return linhas;
}

QString textoComNomes(QStringView texto)
{
    return comNomes(texto).join(u'\n');
}

} // namespace pesagem::weighing
