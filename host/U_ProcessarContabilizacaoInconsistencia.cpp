/*
 * Lists and prints the accounting inconsistencies recorded on the server.
 * MostraInconsistenciasContabeis asks the server to record them, loads them into the window's
 * query, shows the window only when there is at least one row, and has them cleared whatever
 * happens. Q_Inconsistencia feeds the grid, the footer count and the report alike. Relatorio
 * paints those same rows onto a printer or a PDF writer, page by page, repeating the header and a
 * page-number footer on each page.
 */
#include "host/U_ProcessarContabilizacaoInconsistencia.h"

#include "common/RotinasComuns.h"
#include "framework/RelatorioPagina.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/Format.h"
#include "platform/db/Query.h"
#include "platform/db/TempQuery.h"
#include "platform/db/Vendor.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"

#include <QDate>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace pesagem::host {

namespace {

// Runs the given statement lines on a temporary query of db::kDataBase through
// db::vendor::execCommitting.
void executa(const QStringList &sql)
{
    db::TempQuery q(db::kDataBase);
    q->sql() = sql;
    db::vendor::execCommitting(*q);
}

// A single statement that calls the server routine grava_inconsistencia, its name passed through
// routineName and callSql for the vendor in use.
QStringList gravaInconsistencia()
{
    return {db::vendor::callSql(db::vendor::routineName(
        QStringLiteral("novra_fis.pkg_inconsistencia_contabil.grava_inconsistencia")))};
}

// One anonymous block with two steps, the zera_inconsistencia call and then a delete of every row
// of INCONSISTENCIA_CONTABILIZACAO, so the table ends empty whatever the routine leaves.
QStringList zeraInconsistencia()
{
    return db::vendor::anonymousBlock({
        QStringLiteral("  ") +
            db::vendor::callSql(db::vendor::routineName(
                QStringLiteral("novra_fis.pkg_inconsistencia_contabil.zera_inconsistencia"))) +
            QLatin1Char(';'),
        QStringLiteral("  DELETE FROM NOVRA_FIS.INCONSISTENCIA_CONTABILIZACAO;"),
    });
}

} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget *parent)
    : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    resize(900, 480);

    Q_Inconsistencia = new db::Query(db::kDataBase, this);
    Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
    // DESCRICAO holds only the first 250 characters of DESCRICAO_ERRO, for the grid; the report
    // prints the whole DESCRICAO_ERRO. Rows are ordered by date, then by ESPECIE.
    Q_Inconsistencia->sql() << QStringLiteral(
                                   "SELECT I.*, SUBSTR(I.DESCRICAO_ERRO, 1, 250)::VARCHAR DESCRICAO")
                            << QStringLiteral("  FROM NOVRA_FIS.INCONSISTENCIA_CONTABILIZACAO I")
                            << QStringLiteral(" ORDER BY I.DATA, I.ESPECIE");

    B_Imprime = framework::makeSpeedButton(Band.ToolBar1, QStringLiteral("B_Imprime"),
                                           QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"),
                                           QIcon::fromTheme(QStringLiteral("document-print")));
    // The print button stands before the leave button (placed once: a widget added to a tool
    // bar twice is left hidden).
    Band.insertBefore(B_Sair, B_Imprime);
    connect(B_Imprime, &QToolButton::clicked, this, ui::guarded([this] { B_ImprimeClick(); }));

    cxGrid1 = new ui::DataGrid(clientArea());
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setQuery(Q_Inconsistencia);
    cxGrid1->setColumns({
        ui::GridColumn("CODIGO_EMPRESA", "Empresa", 70).asReadOnly(),
        ui::GridColumn("DATA", "Data", 90).asReadOnly(),
        ui::GridColumn("CHAVE", "Chave", 120).asReadOnly(),
        ui::GridColumn("ESPECIE", "Espécie", 110).asReadOnly(),
        ui::GridColumn("DOCUMENTO", "Documento", 110).asReadOnly(),
        ui::GridColumn("DESCRICAO", "Descrição", 360).asReadOnly(),
    });
    cxGrid1->setReadOnly(true);
    lbRodape = new QLabel(clientArea());
    lbRodape->setObjectName(QStringLiteral("lbRodape"));
    auto *layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(cxGrid1, 1);
    layout->addWidget(lbRodape);
    // The footer is rewritten each time the query opens, so the reopen in carrega refreshes the
    // count too.
    Q_Inconsistencia->afterOpen = [this](db::Query &) { lbRodape->setText(rodape()); };

    // Both are read once here and drawn in every page header. Both ends of the period are the
    // server's current date.
    sEmpresaContabil = common::NomeEmpresa(common::EmpresaAtual());
    sPeriodoContabil = fmt::dateToStr(common::DataServidor().date()) + QStringLiteral(" a ") +
                       fmt::dateToStr(common::DataServidor().date());
}

QString TF_ProcessarContabilizacaoInconsistencia::rodape() const
{
    // The row count is formatted with ",0" and appended to "Total:" with no space between them.
    return QStringLiteral("Total:") + fmt::formatFloat(QStringLiteral(",0"), Q_Inconsistencia->recordCount());
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
    // Fails before anything is printed when no default printer exists; the exception leaves
    // through the guarded click handler.
    if (QPrinterInfo::defaultPrinter().isNull())
        throw std::runtime_error("Nenhuma impressora instalada para imprimir o relatório.");
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Relação Inconsistências Contabilização"));
    Relatorio(printer);
}

void TF_ProcessarContabilizacaoInconsistencia::ImprimeRelatorioPdf(const QString &file)
{
    QPdfWriter pdf(file);
    pdf.setTitle(QStringLiteral("Relação Inconsistências Contabilização"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);
    // At 150 dpi one millimetre is about 5.9 device pixels (150 / 25.4), which is what pixelsPorMm
    // scales by.
    pdf.setResolution(150);
    Relatorio(pdf);
}

int TF_ProcessarContabilizacaoInconsistencia::Relatorio(QPagedPaintDevice &device)
{
    QPainter p(&device);
    // An inactive painter means the device could not be opened, for example a PDF file that cannot
    // be written.
    if (!p.isActive())
        throw std::runtime_error("Não foi possível abrir o dispositivo de impressão.");
    const framework::RelatorioPagina pagina(device);
    const QRect area = pagina.area;
    const double mm = pagina.pixelsPorMm;
    const QFont &normal = pagina.normal;
    const QFont &bold = pagina.negrito;
    const QFont &title = pagina.titulo;

    // Columns: Empresa, Espécie, Documento, Descrição, Data, Chave.
    const QList<std::pair<QString, double>> heads{
        {QStringLiteral("Empresa"), 0.07},   {QStringLiteral("Espécie"), 0.12},
        {QStringLiteral("Documento"), 0.12}, {QStringLiteral("Descrição"), 0.45},
        {QStringLiteral("Data"), 0.10},      {QStringLiteral("Chave"), 0.14},
    };
    // Column widths are shares of the printable width, and the shares add up to 1.00. For a
    // 2000-pixel area the widths are 140, 240, 240, 900, 200 and 280. Each rectangle keeps only x
    // and width; y and height are set per row.
    QList<QRect> cols;
    int x = area.left();
    for (const auto &[head, share] : heads) {
        const int w = int(area.width() * share);
        cols << QRect(x, 0, w, 0);
        x += w;
    }
    int pageNo = 0;
    int y = 0;
    const int footerHeight = pagina.alturaRodape();

    // Starts a new device page except for the first, then draws the title, the company and period
    // lines, the column heads, a rule and the footer. It leaves y just below the rule and a bold
    // font set, so callers restore the normal font.
    auto startPage = [&] {
        if (pageNo > 0)
            device.newPage();
        ++pageNo;
        y = area.top();
        p.setFont(title);
        const int th = p.fontMetrics().height();
        p.drawText(QRect(area.left(), y, area.width(), th), Qt::AlignHCenter,
                   QStringLiteral("Relação Inconsistências Contabilização"));
        y += th + int(2 * mm);
        p.setFont(bold);
        const int lh = p.fontMetrics().height();
        p.drawText(QRect(area.left(), y, area.width(), lh), Qt::AlignLeft, QStringLiteral("Empresa:"));
        p.setFont(normal);
        p.drawText(QRect(area.left() + int(20 * mm), y, area.width(), lh), Qt::AlignLeft,
                   sEmpresaContabil); // pplbEmpresa
        y += lh;
        p.setFont(bold);
        p.drawText(QRect(area.left(), y, area.width(), lh), Qt::AlignLeft, QStringLiteral("Período:"));
        p.setFont(normal);
        p.drawText(QRect(area.left() + int(20 * mm), y, area.width(), lh), Qt::AlignLeft,
                   sPeriodoContabil); // pplbPeriodo
        y += lh + int(2 * mm);
        p.setFont(bold);
        for (int i = 0; i < heads.size(); ++i)
            p.drawText(QRect(cols[i].left(), y, cols[i].width(), lh), Qt::AlignLeft, heads[i].first);
        y += lh;
        p.drawLine(area.left(), y, area.right(), y);
        y += int(1 * mm);
        // The footer carries only this page's number, so no total page count, and no second pass,
        // is needed.
        pagina.desenhaRodape(p, QStringLiteral("Pag.: %1").arg(pageNo));
    };

    startPage();
    p.setFont(normal);
    for (Q_Inconsistencia->first(); !Q_Inconsistencia->eof(); Q_Inconsistencia->next()) {
        auto value = [&](const char *field) {
            return Q_Inconsistencia->fieldByName(QString::fromLatin1(field)).asString();
        };
        const QStringList texts{
            value("CODIGO_EMPRESA"),
            value("ESPECIE"),
            value("DOCUMENTO"),
            value("DESCRICAO_ERRO"),
            fmt::dateToStr(Q_Inconsistencia->fieldByName(QStringLiteral("DATA")).asDateTime().date()),
            value("CHAVE")};
        // Each cell's text is measured word-wrapped in its column width minus a 1 mm gutter, with
        // 100000 as a practically unbounded height. The row takes the tallest cell, so a
        // description wrapping to three lines makes the row three lines high.
        int rowHeight = 0;
        for (int i = 0; i < texts.size(); ++i)
            rowHeight =
                std::max(rowHeight, p.fontMetrics()
                                        .boundingRect(QRect(0, 0, cols[i].width() - int(1 * mm), 100000),
                                                      Qt::TextWordWrap, texts[i])
                                        .height());
        // A page is started only when the row would reach into the footer and y already lies more
        // than 30 mm below the top. Otherwise the row is drawn where it stands, even past the
        // footer.
        if (y + rowHeight > area.bottom() - footerHeight && y > area.top() + int(30 * mm)) {
            startPage();
            p.setFont(normal);
        }
        for (int i = 0; i < texts.size(); ++i)
            p.drawText(QRect(cols[i].left(), y, cols[i].width() - int(1 * mm), rowHeight), Qt::TextWordWrap,
                       texts[i]);
        y += rowHeight + int(1 * mm);
    }
    // Ending the painter finishes the document; the return is the number of pages started, for
    // example 3.
    p.end();
    return pageNo;
}

bool TF_ProcessarContabilizacaoInconsistencia::carrega()
{
    // Closing first makes open run the query again, so rows recorded just before are read even
    // when the query was already open.
    Q_Inconsistencia->close();
    Q_Inconsistencia->open();
    return Q_Inconsistencia->recordCount() >= 1;
}

void MostraInconsistenciasContabeis()
{
    // Recording runs outside the try block, so if it throws, nothing is cleared and the error
    // leaves at once.
    executa(gravaInconsistencia());
    std::exception_ptr falha;
    try {
        // The unique_ptr deletes the window on both the normal and the failing path, before the
        // list is cleared.
        std::unique_ptr<TF_ProcessarContabilizacaoInconsistencia> janela(
            new TF_ProcessarContabilizacaoInconsistencia);
        if (janela->carrega())
            ui::showModal(janela.get());
    } catch (...) {
        // The exception is kept rather than rethrown so that the clearing below still runs. If the
        // clearing itself throws, its error leaves instead of the kept one.
        falha = std::current_exception();
    }
    // Whatever happened above, the list is emptied.
    executa(zeraInconsistencia());
    if (falha)
        std::rethrow_exception(falha);
}

} // namespace pesagem::host
