/*
 * Loads one slaughter lot from the database into a Romaneio and paints it as a paged report on a
 * printer or a PDF writer. leRomaneio runs four queries in turn: the lot header, the company's
 * per-side destination flag, the weighing rows and the lot totals. It then derives the summaries
 * by species, classification and destination, and the per-species weight histogram from the rows.
 * desenhaRomaneio runs Pintor twice over the same Romaneio, first without painting to count pages
 * and then for real, so each footer can read "Página N de M". Pintor keeps one vertical cursor and
 * breaks pages whenever the next block would not fit.
 */
#include "weighing/report/RomaneioAbate.h"

#include "framework/RelatorioPagina.h"
#include "platform/db/Format.h"
#include "platform/db/TempQuery.h"
#include "weighing/lot/ConsultasPesagem.h"
#include "weighing/lot/ModeloPesagem.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace pesagem::weighing {

namespace {

// Mask passed to fmt::formatFloat by peso(), used for every weight, total and average printed on
// the report.
const QString kFormatoPeso = QStringLiteral("##,###,##0.00");
// Mask passed to fmt::formatFloat by carcaca() for the carcass numbers in the weighing table.
const QString kFormatoCarcaca = QStringLiteral("000");
// Label for a missing group description in the summaries and the histogram, and for a missing
// closing user in the lot header.
const QString kNaoInformado = QStringLiteral("(não informado)");

// ---------------------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------------------

namespace campo = consultas::campo;

/// The lot, its company and owner, and its head counts: received from the purchase order,
/// dead in transport and in sequestration from the rows carrying the company's destinations.
/// Parameter ID_LOTE_ABATE.
QStringList sqlCabecalho()
{
    // The left joins keep the lot's row even without a parameters, owner or company row. Only the
    // purchase-order join can drop it. An empty result makes leRomaneio throw.
    return comNomes(uR"(
SELECT L.ID_LOTE_ABATE, L.NUMERO_LOTE, L.SEQUENCIA, L.DATA, L.DATA_ENCERRAMENTO,
       L.USUARIO_ENCERRAMENTO, O.CODIGO_EMPRESA, EMP.RAZAO_SOCIAL,
       CONCAT(O.ID_ENTIDADE_PROPRIETARIO, ' - ', E.NOME)::VARCHAR NOME_PECUARISTA,
       MORTOS.QUANTIDADE_MORTOS_VIAGEM, MORTOS.QUANTIDADE_MORTOS_SEQUESTRO,
       {rotina::SomaEspecieGado}(O.ID_ORDEM_COMPRA_GADO, NULL, L.ID_LOTE_ABATE) TOTAL_RECEBIDAS
  FROM {tabela::LoteAbate} L
  JOIN {tabela::OrdemCompraGado} O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
  LEFT JOIN {tabela::Parametros} P ON P.CODIGO_EMPRESA = O.CODIGO_EMPRESA
  {trecho::MortosDoLote}
  LEFT JOIN {tabela::Entidade} E ON E.ID_ENTIDADE = O.ID_ENTIDADE_PROPRIETARIO
  LEFT JOIN {tabela::Empresa} EMP ON EMP.CODIGO_EMPRESA = O.CODIGO_EMPRESA
 WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
}

/// Whether a company shows a destination per side. Parameter CODIGO_EMPRESA.
QStringList sqlUsaDestinoB()
{
    // COALESCE turns a null flag into 0. A company without a parameters row returns no row, which
    // leRomaneio also reads as false.
    return comNomes(uR"(
SELECT COALESCE(UTILIZA_DESCLASSIFICACAO_BANDA, 0) UTILIZA_DESCLASSIFICACAO_BANDA
  FROM {tabela::Parametros}
 WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA
)");
}

/// Every weighing row of the lot with its descriptions, in carcass-number order. The
/// descriptions are outer joins: a row without species or class is listed all the same.
/// DIGITADO1/2: the weight was typed at a scale station (its weighing record names the link).
/// Parameter ID_LOTE_ABATE.
QStringList sqlLinhas()
{
    // TOTAL is the SQL sum of both sides, so it is NULL when either weight is NULL. Such rows are
    // then left out of the summary sums and the histogram. ID_CARCACA_PESAGEM breaks ties between
    // equal carcass numbers, so the order is the same on every run.
    return comNomes(uR"(
SELECT C.CARCACA1, C.PESO1, C.CARCACA2, C.PESO2, (C.PESO1 + C.PESO2) TOTAL,
       E.DESCRICAO DESCRICAO_ESPECIE, CL.DESCRICAO DESCRICAO_CLASSIFICACAO,
       T.DESCRICAO DESCRICAO_TIPIFICACAO, TB.DESCRICAO DESCRICAO_DESTINO_B,
       Q.DESCRICAO DESCRICAO_QUALIDADE,
       CASE WHEN C.ORIGEM_PESO1 = 'D' AND R1.LIGACAO IS NOT NULL THEN 1 ELSE 0 END DIGITADO1,
       CASE WHEN C.ORIGEM_PESO2 = 'D' AND R2.LIGACAO IS NOT NULL THEN 1 ELSE 0 END DIGITADO2
  FROM {tabela::CarcacaPesagem} C
  LEFT JOIN {tabela::CapturaPeso} R1 ON R1.ID_CAPTURA_PESO = C.REGISTRO_PESO1
  LEFT JOIN {tabela::CapturaPeso} R2 ON R2.ID_CAPTURA_PESO = C.REGISTRO_PESO2
  LEFT JOIN {tabela::EspecieGado} E ON E.ID_ESPECIE_GADO = C.ID_ESPECIE_GADO
  LEFT JOIN {tabela::ClassificacaoPesagem} CL ON CL.ID_CLASSIFICACAO_PESAGEM = C.ID_CLASSIFICACAO_PESAGEM
  LEFT JOIN {tabela::QualidadeCarcaca} Q ON Q.ID_QUALIDADE_CARCACA = C.ID_QUALIDADE_CARCACA
  LEFT JOIN {tabela::TipificacaoGado} T ON T.ID_TIPIFICACAO_GADO = C.ID_TIPIFICACAO_GADO
  LEFT JOIN {tabela::TipificacaoGado} TB ON TB.ID_TIPIFICACAO_GADO = C.ID_TIPIFICACAO_GADO_B
 WHERE C.ID_LOTE_ABATE = :ID_LOTE_ABATE
 ORDER BY C.CARCACA1, C.CARCACA2, C.ID_CARCACA_PESAGEM
)");
}

/// The columns read from these statements, beside those of ConsultasPesagem.h.
namespace coluna {
const QString NumeroLote = QStringLiteral("NUMERO_LOTE");
const QString Sequencia = QStringLiteral("SEQUENCIA");
const QString RazaoSocial = QStringLiteral("RAZAO_SOCIAL");
const QString NomePecuarista = QStringLiteral("NOME_PECUARISTA");
const QString UsuarioEncerramento = QStringLiteral("USUARIO_ENCERRAMENTO");
const QString TotalRecebidas = QStringLiteral("TOTAL_RECEBIDAS");
const QString Carcaca1 = QStringLiteral("CARCACA1");
const QString Carcaca2 = QStringLiteral("CARCACA2");
const QString DescricaoEspecie = QStringLiteral("DESCRICAO_ESPECIE");
const QString DescricaoClassificacao = QStringLiteral("DESCRICAO_CLASSIFICACAO");
const QString DescricaoTipificacao = QStringLiteral("DESCRICAO_TIPIFICACAO");
const QString DescricaoDestinoB = QStringLiteral("DESCRICAO_DESTINO_B");
const QString DescricaoQualidade = QStringLiteral("DESCRICAO_QUALIDADE");
} // namespace coluna

// Maps SQL NULL to nullopt, so a missing value prints as an empty cell rather than as 0.
std::optional<double> numero(const db::Field &f)
{
    if (f.isNull())
        return std::nullopt;
    return f.asFloat();
}

/// Head, summed totals and average per group, groups in order of description (the missing
/// description last). Sums and averages skip rows without a total, as the lot's totals do.
std::vector<ResumoRomaneio> resume(const std::vector<LinhaRomaneio> &linhas,
                                   const std::function<QString(const LinhaRomaneio &)> &grupo)
{
    // cabecas counts every row of the group, while pesadas counts only rows with a total. The
    // average divides by pesadas, so unweighed rows never pull it down.
    struct Soma {
        double cabecas = 0, peso = 0, pesadas = 0;
    };
    // std::map keeps the groups in QString comparison order. The empty description is held apart
    // in semGrupo so that it can be appended last.
    std::map<QString, Soma> somas;
    Soma semGrupo;
    bool haSemGrupo = false;
    for (const LinhaRomaneio &l : linhas) {
        const QString g = grupo(l);
        Soma &s = g.isEmpty() ? semGrupo : somas[g];
        haSemGrupo = haSemGrupo || g.isEmpty();
        s.cabecas += 1;
        if (l.total) {
            s.peso += *l.total;
            s.pesadas += 1;
        }
    }
    std::vector<ResumoRomaneio> r;
    auto acrescenta = [&r](const QString &descricao, const Soma &s) {
        // A group with no weighed row gets an average of 0 instead of a division by zero. Example:
        // totals 250, 270 and none give cabecas 3, peso 520, pesadas 2 and media 260.
        r.push_back({descricao, s.cabecas, s.peso, s.pesadas > 0 ? s.peso / s.pesadas : 0});
    };
    for (const auto &[g, s] : somas)
        acrescenta(g, s);
    if (haSemGrupo)
        acrescenta(kNaoInformado, semGrupo);
    return r;
}

QString peso(double v)
{
    return fmt::formatFloat(kFormatoPeso, v);
}
// A missing weight prints as an empty string.
QString peso(const std::optional<double> &v)
{
    return v ? peso(*v) : QString();
}
QString inteiro(double v)
{
    return fmt::floatToStr(v);
}
// A missing count prints as an empty string.
QString inteiro(const std::optional<double> &v)
{
    return v ? inteiro(*v) : QString();
}
// A missing carcass number prints as an empty string.
QString carcaca(const std::optional<double> &v)
{
    return v ? fmt::formatFloat(kFormatoCarcaca, *v) : QString();
}

// ---------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------

/// One column of a table: its title, its share of the page width and its alignment.
struct Coluna {
    QString titulo;
    // Relative weight, not a width. colunas() splits the free page width in proportion to these
    // values.
    double peso;
    Qt::Alignment alinhamento;
};

/// Paints the report page by page. It runs twice over the same report: once without
/// painting (`seco`), to count the pages for "Página N de M", then for real; the two runs
/// take the same measures, so they break pages alike.
class Pintor {
public:
    // The fonts are measured in both runs, so the dry run and the real run get the same line
    // heights. m_linha is the larger of the normal and bold heights, so either font fits one row.
    Pintor(QPagedPaintDevice &device, QPainter &p, const framework::RelatorioPagina &pagina,
           const Romaneio &r, bool seco, int totalPaginas,
           const std::function<void(int, int)> &aoPintarPagina = {})
        : m_device(device), m_p(p), m_pg(pagina), m_r(r), m_seco(seco), m_total(totalPaginas),
          m_aoPintarPagina(aoPintarPagina)
    {
        m_p.setFont(m_pg.normal);
        m_linha = m_p.fontMetrics().height();
        m_p.setFont(m_pg.negrito);
        m_linha = std::max(m_linha, m_p.fontMetrics().height());
        m_p.setFont(m_pg.titulo);
        m_linhaTitulo = m_p.fontMetrics().height();
    }

    // Sections are painted in a fixed order, starting with the first page's header. The return
    // value is the number of pages this run used; the dry run's result becomes the real run's
    // total.
    int desenha()
    {
        novaPagina();
        cabecalhoLote();
        linhas();
        resumos();
        histograma();
        return m_paginas;
    }

private:
    // -- page mechanics --------------------------------------------------------------

    void novaPagina()
    {
        // The painter's device already has a first page, so a new page is requested only from the
        // second one on. The dry run never touches the device.
        if (m_paginas > 0 && !m_seco)
            m_device.newPage();
        ++m_paginas;
        // The callback fires only in the real run, when the total is known.
        if (!m_seco && m_aoPintarPagina)
            m_aoPintarPagina(m_paginas, m_total);
        m_y = m_pg.area.top();
        texto(QRect(m_pg.area.left(), m_y, m_pg.area.width(), m_linhaTitulo), Qt::AlignHCenter, m_pg.titulo,
              QStringLiteral("Romaneio de Abate"));
        m_y += m_linhaTitulo + m_pg.mm(1);
        const QRect linha(m_pg.area.left(), m_y, m_pg.area.width(), m_linha);
        texto(linha, Qt::AlignLeft, m_pg.negrito, QStringLiteral("Empresa: ") + m_r.empresa);
        texto(linha, Qt::AlignRight, m_pg.negrito,
              QStringLiteral("Data do Abate: ") + fmt::dateToStr(m_r.dataAbate));
        m_y += m_linha;
        texto(QRect(m_pg.area.left(), m_y, m_pg.area.width(), m_linha), Qt::AlignLeft, m_pg.negrito,
              QStringLiteral("Número: %1   Lote: %2   Sequência: %3")
                  .arg(inteiro(m_r.idLote), inteiro(m_r.numeroLote), inteiro(m_r.sequencia)));
        m_y += m_linha + m_pg.mm(1);
        linhaHorizontal(m_y);
        m_y += m_pg.mm(2);
        // The footer is skipped in the dry run because m_total is still 0 there.
        if (!m_seco)
            m_pg.desenhaRodape(m_p, QStringLiteral("Página %1 de %2").arg(m_paginas).arg(m_total));
        // When the break falls inside a table, this repeats that table's header below the page
        // header.
        if (m_aoContinuar)
            m_aoContinuar();
    }

    /// Makes room for `altura` on the current page, or starts the next one.
    void garante(int altura)
    {
        // limiteConteudo is the lowest y that content may reach on a page. Callers pass the height
        // of the whole block they are about to paint.
        if (m_y + altura > m_pg.limiteConteudo())
            novaPagina();
    }

    void texto(const QRect &r, Qt::Alignment a, const QFont &f, const QString &t)
    {
        // In the dry run nothing is drawn, but callers still advance m_y by the same amounts, so
        // both runs break pages at the same rows.
        if (m_seco)
            return;
        m_p.setFont(f);
        m_p.drawText(r, int(a | Qt::AlignVCenter), t);
    }

    void linhaHorizontal(int y)
    {
        if (!m_seco)
            m_p.drawLine(m_pg.area.left(), y, m_pg.area.right(), y);
    }

    // -- header ----------------------------------------------------------------------

    void cabecalhoLote()
    {
        const int x = m_pg.area.left();
        const int w = m_pg.area.width();
        texto(QRect(x, m_y, w, m_linha), Qt::AlignLeft, m_pg.normal,
              QStringLiteral("Pecuarista: ") + m_r.pecuarista);
        m_y += m_linha;
        const QString situacao =
            m_r.encerrado
                ? QStringLiteral("Situação: Encerrado em %1 por %2")
                      .arg(fmt::dateTimeToStr(m_r.dataEncerramento),
                           m_r.usuarioEncerramento.isEmpty() ? kNaoInformado : m_r.usuarioEncerramento)
                : QStringLiteral("Situação: Aberto");
        texto(QRect(x, m_y, w, m_linha), Qt::AlignLeft, m_pg.normal, situacao);
        m_y += m_linha + m_pg.mm(2);

        // Head counts in one framed row.
        const QStringList cabecas{
            QStringLiteral("Cabeças recebidas: ") + inteiro(m_r.recebidas),
            QStringLiteral("Pesadas: ") + inteiro(m_r.pesadas),
            QStringLiteral("Mortos em transporte: ") + inteiro(m_r.mortosViagem),
            QStringLiteral("Mortos em sequestro: ") + inteiro(m_r.mortosSequestro),
        };
        const int altura = m_linha + m_pg.mm(2);
        if (!m_seco)
            m_p.drawRect(QRect(x, m_y, w - 1, altura));
        // Four equal cells by integer division. A leftover of up to three pixels stays at the
        // right edge inside the frame.
        const int celula = w / int(cabecas.size());
        for (int i = 0; i < cabecas.size(); ++i)
            texto(QRect(x + i * celula, m_y, celula, altura), Qt::AlignHCenter, m_pg.negrito, cabecas[i]);
        m_y += altura + m_pg.mm(4);
    }

    // -- tables ----------------------------------------------------------------------

    /// The columns' rectangles across the page: each at least as wide as its title, the
    /// rest of the width shared by their weights.
    QList<QRect> colunas(const QList<Coluna> &cols)
    {
        // Titles are measured in the bold font, the font cabecalhoTabela paints them in.
        m_p.setFont(m_pg.negrito);
        const QFontMetrics fm = m_p.fontMetrics();
        QList<int> larguras(cols.size(), -1);
        bool mudou = true;
        // Each pass fixes at its minimum every free column whose proportional share would be
        // narrower than its title plus 2.5 mm. That width leaves the pool, and the remaining
        // columns are re-shared until a pass fixes nothing. Example: width 1000, weights 10, 10,
        // 80 and minima 150, 50, 50. Pass one gives shares 100, 100, 800 and fixes the first
        // column at 150. Pass two shares 850 over weight 90, giving 94 and 755, and fixes nothing.
        while (mudou) {
            mudou = false;
            double pesoLivre = 0;
            int larguraLivre = m_pg.area.width();
            for (int i = 0; i < cols.size(); ++i) {
                if (larguras[i] < 0)
                    pesoLivre += cols[i].peso;
                else
                    larguraLivre -= larguras[i];
            }
            for (int i = 0; i < cols.size(); ++i) {
                const int minima = fm.horizontalAdvance(cols[i].titulo) + m_pg.mm(2.5);
                // The larguras[i] < 0 test comes first, so fixed columns never reach the division.
                // Once all columns are fixed, a pesoLivre of 0 is never divided by.
                if (larguras[i] < 0 && larguraLivre * cols[i].peso / pesoLivre < minima) {
                    larguras[i] = minima;
                    mudou = true;
                }
            }
        }
        double pesoLivre = 0;
        int larguraLivre = m_pg.area.width();
        for (int i = 0; i < cols.size(); ++i) {
            if (larguras[i] < 0)
                pesoLivre += cols[i].peso;
            else
                larguraLivre -= larguras[i];
        }
        QList<QRect> r;
        int x = m_pg.area.left();
        for (int i = 0; i < cols.size(); ++i) {
            int w = larguras[i] >= 0 ? larguras[i] : int(larguraLivre * cols[i].peso / pesoLivre);
            // The last column runs to the right edge, so truncated widths leave no gap at the
            // margin.
            if (i + 1 == cols.size())
                w = m_pg.area.right() - x;
            // Only x and width are meaningful here. Each row supplies its own y and height.
            r << QRect(x, 0, w, 0);
            x += w;
        }
        return r;
    }

    void cabecalhoTabela(const QList<Coluna> &cols, const QList<QRect> &rects)
    {
        for (int i = 0; i < cols.size(); ++i)
            texto(QRect(rects[i].left() + m_pg.mm(1), m_y, rects[i].width() - m_pg.mm(2), m_linha),
                  cols[i].alinhamento, m_pg.negrito, cols[i].titulo);
        m_y += m_linha;
        linhaHorizontal(m_y);
        m_y += m_pg.mm(0.5);
    }

    void linhaTabela(const QList<Coluna> &cols, const QList<QRect> &rects, const QStringList &textos,
                     const QFont &f)
    {
        // In the dry run only m_y advances, by the same m_linha as a painted row.
        if (!m_seco) {
            m_p.setFont(f);
            const QFontMetrics fm = m_p.fontMetrics();
            for (int i = 0; i < cols.size(); ++i) {
                const QRect r(rects[i].left() + m_pg.mm(1), m_y, rects[i].width() - m_pg.mm(2), m_linha);
                m_p.drawText(r, int(cols[i].alinhamento | Qt::AlignVCenter),
                             fm.elidedText(textos[i], Qt::ElideRight, r.width()));
            }
        }
        m_y += m_linha;
    }

    void tituloSecao(const QString &t)
    {
        // Reserves the title plus room for a table header and a first row, so a section title is
        // never left alone at the bottom of a page.
        garante(m_linhaTitulo + 3 * m_linha);
        texto(QRect(m_pg.area.left(), m_y, m_pg.area.width(), m_linha + m_pg.mm(1)), Qt::AlignLeft,
              m_pg.negrito, t);
        m_y += m_linha + m_pg.mm(1.5);
    }

    void linhas()
    {
        QList<Coluna> cols{
            {QStringLiteral("Número"), 8, Qt::AlignRight},
            {QStringLiteral("Peso1"), 10, Qt::AlignRight},
            {QStringLiteral("Número"), 8, Qt::AlignRight},
            {QStringLiteral("Peso2"), 10, Qt::AlignRight},
            {QStringLiteral("Total"), 11, Qt::AlignRight},
            {QStringLiteral("Gênero"), 14, Qt::AlignLeft},
            {QStringLiteral("Classificação"), 28, Qt::AlignLeft},
            {QStringLiteral("Destino"), 27, Qt::AlignLeft},
        };
        // The Destino B column, and the matching cell in each row, appear only when the company
        // uses per-side destinations. Columns and cells must stay in step.
        if (m_r.usaDestinoB)
            cols << Coluna{QStringLiteral("Destino B"), 27, Qt::AlignLeft};
        cols << Coluna{QStringLiteral("Qualidade"), 15, Qt::AlignLeft};
        const QList<QRect> rects = colunas(cols);
        // The rows in a smaller type, so that descriptions fit.
        QFont fonteLinhas = m_pg.normal;
        // Only the rows use 7 pt. Column minima are still measured from the bold titles.
        fonteLinhas.setPointSizeF(7);

        tituloSecao(QStringLiteral("Pesagens (%1)").arg(m_r.linhas.size()));
        cabecalhoTabela(cols, rects);
        // Captures cols and rects by reference. They are locals of this method, so m_aoContinuar
        // must be cleared before it returns.
        m_aoContinuar = [&] { cabecalhoTabela(cols, rects); };
        for (const LinhaRomaneio &l : m_r.linhas) {
            garante(m_linha);
            // The dry run skips building the row texts but advances exactly as linhaTabela would.
            if (m_seco) {
                m_y += m_linha;
                continue;
            }
            // A weight typed where the scale could have been read is marked.
            const QString p1 = peso(l.peso1) + (l.digitado1 ? QStringLiteral("*") : QString());
            const QString p2 = peso(l.peso2) + (l.digitado2 ? QStringLiteral("*") : QString());
            QStringList t{carcaca(l.carcaca1), p1,        carcaca(l.carcaca2), p2,
                          peso(l.total),       l.especie, l.classificacao,     l.destino};
            if (m_r.usaDestinoB)
                t << l.destinoB;
            t << l.qualidade;
            linhaTabela(cols, rects, t, fonteLinhas);
        }
        m_aoContinuar = nullptr;
        // The footnote for the asterisk appears only if some row has a typed weight.
        if (std::any_of(m_r.linhas.begin(), m_r.linhas.end(),
                        [](const LinhaRomaneio &l) { return l.digitado1 || l.digitado2; })) {
            garante(m_linha);
            if (!m_seco)
                texto(QRect(m_pg.area.left(), m_y, m_pg.area.width(), m_linha), Qt::AlignLeft, fonteLinhas,
                      QStringLiteral("* peso digitado numa estação de pesagem com balança"));
            m_y += m_linha;
        }
        m_y += m_pg.mm(4);
    }

    // Same pattern as linhas(): measure columns, title, header, then repeat the header after any
    // page break inside the rows. An empty list still paints the title and header.
    void resumo(const QString &titulo, const QString &grupo, const std::vector<ResumoRomaneio> &linhas)
    {
        const QList<Coluna> cols{
            {grupo, 50, Qt::AlignLeft},
            {QStringLiteral("Cabeças"), 15, Qt::AlignRight},
            {QStringLiteral("Peso Total"), 20, Qt::AlignRight},
            {QStringLiteral("Média (Peso)"), 20, Qt::AlignRight},
        };
        const QList<QRect> rects = colunas(cols);
        tituloSecao(titulo);
        cabecalhoTabela(cols, rects);
        m_aoContinuar = [&] { cabecalhoTabela(cols, rects); };
        for (const ResumoRomaneio &r : linhas) {
            garante(m_linha);
            linhaTabela(cols, rects, {r.descricao, inteiro(r.cabecas), peso(r.pesoTotal), peso(r.media)},
                        m_pg.normal);
        }
        m_aoContinuar = nullptr;
        m_y += m_pg.mm(4);
    }

    void resumos()
    {
        resumo(QStringLiteral("Resumo por Gênero"), QStringLiteral("Gênero"), m_r.porEspecie);
        resumo(QStringLiteral("Resumo por Classificação"), QStringLiteral("Classificação"),
               m_r.porClassificacao);
        resumo(QStringLiteral("Resumo por Destino"), QStringLiteral("Destino"), m_r.porDestino);

        // The lot's totals, as the weighing window shows them.
        tituloSecao(QStringLiteral("Totais do Lote"));
        // Three equal thirds by integer division, as in the head-count row.
        const int terco = m_pg.area.width() / 3;
        const int x = m_pg.area.left();
        const int altura = m_linha + m_pg.mm(2);
        if (!m_seco)
            m_p.drawRect(QRect(x, m_y, m_pg.area.width() - 1, altura));
        texto(QRect(x, m_y, terco, altura), Qt::AlignHCenter, m_pg.negrito,
              QStringLiteral("Total de Cabeças: ") + inteiro(m_r.totalCabecas));
        texto(QRect(x + terco, m_y, terco, altura), Qt::AlignHCenter, m_pg.negrito,
              QStringLiteral("Peso Total: ") + peso(m_r.pesoTotal));
        texto(QRect(x + 2 * terco, m_y, terco, altura), Qt::AlignHCenter, m_pg.negrito,
              QStringLiteral("Média (Peso): ") + peso(m_r.mediaPeso));
        m_y += altura + m_pg.mm(6);
    }

    // -- histogram -------------------------------------------------------------------

    void histograma()
    {
        // No section at all when no row has a total, since histogramaPorEspecie only creates
        // species with weighed rows.
        if (m_r.histograma.empty())
            return;
        const int alturaGrafico = m_pg.mm(42);
        tituloSecao(QStringLiteral("Distribuição do Peso Total por Gênero (faixas de 10 kg)"));
        for (const HistogramaEspecie &h : m_r.histograma) {
            // Reserves the species label, the chart and the two label lines below it, so one chart
            // is never split across pages.
            garante(m_linha + alturaGrafico + 2 * m_linha + m_pg.mm(6));
            int cabecas = 0;
            // The sum over bands equals the species' rows with a total.
            for (const auto &[faixa, n] : h.faixas)
                cabecas += n;
            texto(QRect(m_pg.area.left(), m_y, m_pg.area.width(), m_linha), Qt::AlignLeft, m_pg.negrito,
                  QStringLiteral("%1 (%2 %3)")
                      .arg(h.especie)
                      .arg(cabecas)
                      .arg(cabecas == 1 ? QStringLiteral("cabeça") : QStringLiteral("cabeças")));
            m_y += m_linha + m_pg.mm(1);
            if (!m_seco)
                grafico(h, QRect(m_pg.area.left(), m_y, m_pg.area.width(), alturaGrafico));
            m_y += alturaGrafico + 2 * m_linha + m_pg.mm(6);
        }
    }

    /// Bars of one species: one per 10 kg band from its lightest band to its heaviest, the
    /// head of each band above its bar, the bands' lower bounds below.
    void grafico(const HistogramaEspecie &h, const QRect &caixa)
    {
        // faixas is never empty here, because a band exists only after a count is added. The map's
        // first and last keys are the lightest and heaviest bands. Example: bands 250 and 290 give
        // (290 - 250) / 10 + 1 = 5 bars, with 260, 270 and 280 drawn empty.
        const int primeira = h.faixas.begin()->first;
        const int ultima = h.faixas.rbegin()->first;
        const int nFaixas = (ultima - primeira) / 10 + 1;
        int maior = 0;
        for (const auto &[faixa, n] : h.faixas)
            maior = std::max(maior, n);

        m_p.setFont(m_pg.normal);
        const QFontMetrics fm = m_p.fontMetrics();
        // The left margin fits the widest axis label, which is the largest count.
        const int margemEsquerda = fm.horizontalAdvance(QString::number(maior)) + m_pg.mm(3);
        const QRect plot(caixa.left() + margemEsquerda, caixa.top() + m_linha, caixa.width() - margemEsquerda,
                         caixa.height() - m_linha);
        // Axis with a few whole-number steps of head.
        const int passo = std::max(1, int(std::ceil(maior / 5.0)));
        QPen grade(QColor(200, 200, 200));
        for (int v = 0; v <= maior; v += passo) {
            // maior is at least 1, since every band holds a count of at least 1, so this division
            // is defined.
            const int y = plot.bottom() - int(double(v) / maior * plot.height());
            m_p.setPen(grade);
            m_p.drawLine(plot.left(), y, plot.right(), y);
            m_p.setPen(Qt::black);
            m_p.drawText(QRect(caixa.left(), y - m_linha / 2, margemEsquerda - m_pg.mm(1), m_linha),
                         int(Qt::AlignRight | Qt::AlignVCenter), QString::number(v));
        }
        m_p.setPen(Qt::black);
        m_p.drawLine(plot.left(), plot.bottom(), plot.right(), plot.bottom());
        m_p.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());

        // The band width is kept as a double, and each bar's edges are computed from i. Rounding
        // then never accumulates, and neighbouring bars share edges.
        const double largura = double(plot.width()) / nFaixas;
        const int rotuloLargura = fm.horizontalAdvance(QString::number(ultima)) + m_pg.mm(1.5);
        // Labels only every k-th band so that the lower bounds do not overlap. A label 40 px wide
        // on 15 px bands gives ceil(2.67) = 3, so every third band is labelled.
        const int cadaRotulo = std::max(1, int(std::ceil(rotuloLargura / largura)));
        for (int i = 0; i < nFaixas; ++i) {
            const int faixa = primeira + 10 * i;
            const auto it = h.faixas.find(faixa);
            const int n = it == h.faixas.end() ? 0 : it->second;
            const int x0 = plot.left() + int(i * largura);
            const int x1 = plot.left() + int((i + 1) * largura);
            // A gap of 12% of the band on each side, at least 1 px. The bar itself is kept at
            // least 1 px wide.
            const int folga = std::max(1, int(largura * 0.12));
            if (n > 0) {
                const int altura = int(double(n) / maior * plot.height());
                const QRect barra(x0 + folga, plot.bottom() - altura, std::max(1, x1 - x0 - 2 * folga),
                                  altura);
                m_p.fillRect(barra, QColor(70, 110, 160));
                // The count is printed above the bar only if it fits within the band's width.
                if (fm.horizontalAdvance(QString::number(n)) <= x1 - x0)
                    m_p.drawText(QRect(x0, barra.top() - m_linha, x1 - x0, m_linha),
                                 int(Qt::AlignHCenter | Qt::AlignBottom), QString::number(n));
            }
            if (i % cadaRotulo == 0)
                m_p.drawText(QRect(x0 - rotuloLargura, plot.bottom() + m_pg.mm(0.5),
                                   x1 - x0 + 2 * rotuloLargura, m_linha),
                             int(Qt::AlignHCenter | Qt::AlignTop), QString::number(faixa));
        }
        m_p.drawText(QRect(plot.left(), plot.bottom() + m_linha + m_pg.mm(0.5), plot.width(), m_linha),
                     int(Qt::AlignHCenter | Qt::AlignTop), QStringLiteral("Peso total da carcaça (kg)"));
    }

    QPagedPaintDevice &m_device;
    QPainter &m_p;
    const framework::RelatorioPagina &m_pg;
    const Romaneio &m_r;
    const bool m_seco;
    const int m_total;
    const std::function<void(int, int)> m_aoPintarPagina;
    int m_paginas = 0;
    int m_y = 0;
    int m_linha = 0;
    int m_linhaTitulo = 0;
    /// What a page break inside a table paints after the page header (the table's head).
    std::function<void()> m_aoContinuar;
};

} // namespace

// A codigoEmpresa of 0 means the lot's own company decides the per-side flag. Each query lives in
// its own block, so its TempQuery is released before the next one opens. Throws std::runtime_error
// when the lot does not exist.
Romaneio leRomaneio(double idLote, double codigoEmpresa)
{
    Romaneio r;
    {
        db::TempQuery q;
        q->sql() = sqlCabecalho();
        q->paramByName(consultas::param::IdLoteAbate).setDouble(idLote);
        q->open();
        if (q->isEmpty())
            throw std::runtime_error(
                QStringLiteral("Lote %1 não encontrado.").arg(fmt::floatToStr(idLote)).toStdString());
        auto f = [&q](const QString &nome) -> db::Field & { return q->fieldByName(nome); };
        r.idLote = f(campo::IdLoteAbate).asFloat();
        r.codigoEmpresa = f(campo::CodigoEmpresa).asFloat();
        r.empresa = QStringLiteral("%1 - %2").arg(fmt::formatFloat(QStringLiteral("00"), r.codigoEmpresa),
                                                  f(coluna::RazaoSocial).asString());
        r.numeroLote = numero(f(coluna::NumeroLote));
        r.sequencia = numero(f(coluna::Sequencia));
        r.dataAbate = f(campo::Data).asDateTime().date();
        r.pecuarista = f(coluna::NomePecuarista).asString();
        // A lot counts as closed when it has a closing date. The date and user are read either way
        // but are shown only when closed.
        r.encerrado = !f(campo::DataEncerramento).isNull();
        r.dataEncerramento = f(campo::DataEncerramento).asDateTime();
        r.usuarioEncerramento = f(coluna::UsuarioEncerramento).asString();
        r.recebidas = f(coluna::TotalRecebidas).asFloat();
        r.mortosViagem = f(campo::QuantidadeMortosViagem).asFloat();
        r.mortosSequestro = f(campo::QuantidadeMortosSequestro).asFloat();
    }
    {
        db::TempQuery q;
        q->sql() = sqlUsaDestinoB();
        q->paramByName(consultas::param::CodigoEmpresa)
            .setDouble(codigoEmpresa != 0 ? codigoEmpresa : r.codigoEmpresa);
        q->open();
        r.usaDestinoB = !q->isEmpty() && q->fieldByName(campo::UtilizaDesclassificacaoBanda).asFloat() != 0;
    }
    {
        db::TempQuery q;
        q->sql() = sqlLinhas();
        q->paramByName(consultas::param::IdLoteAbate).setDouble(idLote);
        q->open();
        r.linhas.reserve(size_t(q->recordCount()));
        // The field references are looked up once. Inside the loop they read the record the cursor
        // is on.
        db::Field &carcaca1 = q->fieldByName(coluna::Carcaca1);
        db::Field &peso1 = q->fieldByName(campo::Peso1);
        db::Field &carcaca2 = q->fieldByName(coluna::Carcaca2);
        db::Field &peso2 = q->fieldByName(campo::Peso2);
        db::Field &total = q->fieldByName(campo::Total);
        db::Field &especie = q->fieldByName(coluna::DescricaoEspecie);
        db::Field &classificacao = q->fieldByName(coluna::DescricaoClassificacao);
        db::Field &destino = q->fieldByName(coluna::DescricaoTipificacao);
        db::Field &destinoB = q->fieldByName(coluna::DescricaoDestinoB);
        db::Field &qualidade = q->fieldByName(coluna::DescricaoQualidade);
        db::Field &digitado1 = q->fieldByName(QStringLiteral("DIGITADO1"));
        db::Field &digitado2 = q->fieldByName(QStringLiteral("DIGITADO2"));
        for (q->first(); !q->eof(); q->next())
            r.linhas.push_back({numero(carcaca1), numero(carcaca2), numero(peso1), numero(peso2),
                                numero(total), especie.asString(), classificacao.asString(),
                                destino.asString(), destinoB.asString(), qualidade.asString(),
                                digitado1.asFloat() == 1, digitado2.asFloat() == 1});
    }
    {
        // The lot's totals by the weighing window's own statement.
        db::TempQuery q;
        // If the total query returns no row, the totals keep the Romaneio's defaults.
        q->sql() = consultas::total();
        q->paramByName(consultas::param::IdLoteAbate).setDouble(idLote);
        q->open();
        if (!q->isEmpty()) {
            r.totalCabecas = q->fieldByName(campo::TotalCabecas).asFloat();
            r.pesoTotal = numero(q->fieldByName(campo::PesoTotal));
            r.mediaPeso = numero(q->fieldByName(campo::MediaPeso));
        }
    }
    // The head count "Pesadas" in the header comes from the total query, not from the number of
    // rows read.
    r.pesadas = r.totalCabecas;
    r.porEspecie = resume(r.linhas, [](const LinhaRomaneio &l) { return l.especie; });
    r.porClassificacao = resume(r.linhas, [](const LinhaRomaneio &l) { return l.classificacao; });
    r.porDestino = resume(r.linhas, [](const LinhaRomaneio &l) { return l.destino; });
    r.histograma = histogramaPorEspecie(r.linhas);
    return r;
}

// Groups weighed rows by species (the missing species under kNaoInformado) and counts them per 10
// kg band. Each band is keyed by its lower bound in whole kilograms. Rows without a total are left
// out.
std::vector<HistogramaEspecie> histogramaPorEspecie(const std::vector<LinhaRomaneio> &linhas)
{
    std::map<QString, std::map<int, int>> porEspecie;
    for (const LinhaRomaneio &l : linhas) {
        if (!l.total)
            continue;
        // In hundredths of a kilogram, so that 259.99 stays below 260 whatever the binary
        // rounding of the sum.
        const qint64 centesimos = qRound64(*l.total * 100);
        // Floor division for negative values too: C++ division truncates toward zero, hence the
        // -999. Examples: 259.99 becomes 25999 and then band 250, 260.00 becomes 26000 and then
        // band 260, and -0.5 becomes -50 and then band -10.
        const qint64 faixa = (centesimos >= 0 ? centesimos / 1000 : (centesimos - 999) / 1000) * 10;
        ++porEspecie[l.especie.isEmpty() ? kNaoInformado : l.especie][int(faixa)];
    }
    std::vector<HistogramaEspecie> r;
    for (auto &[especie, faixas] : porEspecie)
        r.push_back({especie, std::move(faixas)});
    return r;
}

int desenhaRomaneio(const Romaneio &romaneio, QPagedPaintDevice &device,
                    const std::function<void(int pagina, int paginas)> &aoPintarPagina)
{
    QPainter p(&device);
    // An inactive painter means the device could not be opened for painting, and this is reported
    // as an exception.
    if (!p.isActive())
        throw std::runtime_error("Não foi possível abrir o dispositivo de impressão.");
    framework::RelatorioPagina pagina(device);
    // No ligatures: "fi" stays two letters, so that the PDF's text can be searched and copied.
    // (A letter spacing of other than zero turns them off; this one is far below a pixel.)
    for (QFont *f : {&pagina.normal, &pagina.negrito, &pagina.titulo})
        f->setLetterSpacing(QFont::AbsoluteSpacing, 0.02);
    // Dry run with a total of 0, used only for its page count. The same painter serves both runs,
    // and each run sets the fonts it needs.
    const int paginas = Pintor(device, p, pagina, romaneio, true, 0).desenha();
    const int desenhadas = Pintor(device, p, pagina, romaneio, false, paginas, aoPintarPagina).desenha();
    // Ending the painter finishes the last page on the device.
    p.end();
    return desenhadas;
}

// Built from the lot number and sequence. Used as the printer's document name and as the PDF
// title.
QString tituloRomaneio(const Romaneio &romaneio)
{
    return QStringLiteral("Romaneio de Abate - Lote %1 / %2")
        .arg(inteiro(romaneio.numeroLote), inteiro(romaneio.sequencia));
}

// The same A4 portrait page with 10 mm margins that gravaRomaneioPdf uses.
void preparaImpressora(QPrinter &printer, const Romaneio &romaneio)
{
    printer.setDocName(tituloRomaneio(romaneio));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

int gravaRomaneioPdf(const Romaneio &romaneio, const QString &arquivo)
{
    QFile file(arquivo);
    // The file is opened here so that a failure names its absolute path and the system's error
    // text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(QStringLiteral("Não foi possível gravar o arquivo %1: %2.")
                                     .arg(QFileInfo(arquivo).absoluteFilePath(), file.errorString())
                                     .toStdString());
    int paginas = 0;
    {
        // The writer lives only in this block, so it is destroyed before the file is flushed and
        // checked below.
        QPdfWriter pdf(&file);
        pdf.setTitle(tituloRomaneio(romaneio));
        pdf.setCreator(QStringLiteral("Carcaça Pesagem"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Portrait);
        pdf.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        // 300 dots per inch sets the device units that the page's millimetre conversions and font
        // metrics work in.
        pdf.setResolution(300);
        paginas = desenhaRomaneio(romaneio, pdf);
    }
    // Write errors during painting surface only here, after all output has reached the file.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Não foi possível gravar o arquivo %1: %2.")
                                     .arg(QFileInfo(arquivo).absoluteFilePath(), file.errorString())
                                     .toStdString());
    file.close();
    return paginas;
}

} // namespace pesagem::weighing
