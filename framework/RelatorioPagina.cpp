/*
 * Builds a report page from a paged device. It keeps the printable rectangle moved to the origin,
 * the pixel size of a millimetre and three fonts derived from one 8 pt base, then paints the
 * footer in the strip that alturaRodape reserves below limiteConteudo.
 */
#include "framework/RelatorioPagina.h"

#include "platform/db/Format.h"

#include <QDate>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

namespace pesagem::framework {

RelatorioPagina::RelatorioPagina(QPagedPaintDevice &device)
    : normal(QStringLiteral("Sans Serif"), 8), emissao(fmt::dateToStr(QDate::currentDate()))
{
    const QRect page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    area = QRect(0, 0, page.width(), page.height());
    pixelsPorMm = device.logicalDpiX() / 25.4;
    negrito = normal;
    negrito.setBold(true);
    titulo = negrito;
    titulo.setPointSize(12);
}

void RelatorioPagina::desenhaRodape(QPainter &p, const QString &textoPagina) const
{
    p.setFont(normal);
    const int lh = p.fontMetrics().height();
    // At 300 dpi, mm(8) is 94 px and mm(2) is 23 px, so the footer text starts 71 px above the
    // bottom and its rule 11 px higher.
    const int fy = area.bottom() - alturaRodape() + mm(2);
    p.drawLine(area.left(), fy - mm(1), area.right(), fy - mm(1));
    p.drawText(QRect(area.left(), fy, area.width() / 2, lh), Qt::AlignLeft,
               QStringLiteral("Emissão: ") + emissao);
    p.drawText(QRect(area.left() + area.width() / 2, fy, area.width() / 2, lh), Qt::AlignRight, textoPagina);
}

} // namespace pesagem::framework
