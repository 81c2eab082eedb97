#pragma once
/// The page of a printed report (the inconsistency list, the lot's weighing report): the
/// printable area of a paged device (printer or PDF) in device pixels, millimetres in pixels,
/// the report's fonts and the footer with the print date and the page number.
///
///     QPainter p(&device);
///     framework::RelatorioPagina pagina(device);
///     int y = pagina.area.top();
///     ... paint the page's lines down to pagina.limiteConteudo() ...
///     pagina.desenhaRodape(p, QStringLiteral("Pag.: %1").arg(n));

#include <QFont>
#include <QRect>
#include <QString>

class QPagedPaintDevice;
class QPainter;

namespace pesagem::framework {

struct RelatorioPagina {
    /// Reads the device's printable area and resolution.
    explicit RelatorioPagina(QPagedPaintDevice &device);

    /// The printable area, with its top-left corner at (0, 0) in the painter's coordinates.
    QRect area;
    /// One millimetre in device pixels.
    double pixelsPorMm = 1;
    QFont normal;  ///< 8 pt
    QFont negrito; ///< 8 pt bold
    QFont titulo;  ///< 12 pt bold
    /// The print date shown in the footer ("Emissão: dd/mm/yyyy").
    QString emissao;

    /// `v` millimetres in whole device pixels.
    int mm(double v) const { return int(v * pixelsPorMm); }
    /// Height kept free at the bottom of each page for the footer.
    int alturaRodape() const { return mm(8); }
    /// The lowest line that page content may reach.
    int limiteConteudo() const { return area.bottom() - alturaRodape(); }
    /// Paints the footer of the current page: a rule, "Emissão: " and the print date on the left,
    /// `textoPagina` on the right. Leaves the painter's font at `normal`.
    void desenhaRodape(QPainter &p, const QString &textoPagina) const;
};

} // namespace pesagem::framework
