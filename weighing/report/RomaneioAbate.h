#pragma once
/// The lot's weighing report (romaneio de abate): what it shows, read from the database, and
/// how it is painted on a paged device (printer or PDF, A4). No window: the weighing window's
/// preview and the headless `pesagem report` both use it.
///
///     const weighing::Romaneio r = weighing::leRomaneio(idLote, codigoEmpresa);
///     weighing::gravaRomaneioPdf(r, QStringLiteral("/tmp/lote.pdf"));
///
/// The lot-level values are read as the weighing window reads them: head received from the
/// lot's purchase order, dead in transport and in sequestration from the rows carrying the
/// company's destinations for them, and the lot's totals by the window's own totals statement,
/// so the report and the window agree. Every row of the lot is listed (as the totals count
/// them), in carcass-number order.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPrinter;

namespace pesagem::weighing {

/// One weighing row of the report.
struct LinhaRomaneio {
    std::optional<double> carcaca1, carcaca2;
    std::optional<double> peso1, peso2;
    /// PESO1 + PESO2; empty when either weight is missing.
    std::optional<double> total;
    QString especie, classificacao, destino, destinoB, qualidade;
    /// The weight was typed at a scale station (its record says so): marked in the report.
    bool digitado1 = false, digitado2 = false;
};

/// One line of a summary: the group, its head, its summed totals and their average.
struct ResumoRomaneio {
    QString descricao;
    double cabecas = 0;
    double pesoTotal = 0;
    double media = 0;
};

/// Head per 10 kg band of carcass totals, for one species. `faixas` maps the lower bound of
/// each band (0, 10, 20, ... kg) to its head.
struct HistogramaEspecie {
    QString especie;
    std::map<int, int> faixas;
};

struct Romaneio {
    // Header.
    double idLote = 0;
    double codigoEmpresa = 0; ///< the company of the lot's purchase order
    QString empresa;          ///< "NN - NAME"
    std::optional<double> numeroLote, sequencia;
    QDate dataAbate;
    QString pecuarista; ///< owner code " - " name
    bool encerrado = false;
    QDateTime dataEncerramento;
    QString usuarioEncerramento;
    // Head counts.
    double recebidas = 0;
    double pesadas = 0;
    double mortosViagem = 0;
    double mortosSequestro = 0;
    /// The company uses a destination per side: the rows show "Destino B".
    bool usaDestinoB = false;

    std::vector<LinhaRomaneio> linhas;
    std::vector<ResumoRomaneio> porEspecie, porClassificacao, porDestino;
    /// The lot's totals, as the weighing window shows them (none when the lot has no rows).
    double totalCabecas = 0;
    std::optional<double> pesoTotal, mediaPeso;
    std::vector<HistogramaEspecie> histograma;
};

/// Reads the report of lot `idLote`. `codigoEmpresa` is the company whose parameters decide
/// whether "Destino B" is shown (the company chosen in the weighing window); 0 takes the lot's
/// own company. Throws "Lote N não encontrado." when there is no such lot.
Romaneio leRomaneio(double idLote, double codigoEmpresa = 0);

/// The 10 kg bands of the carcass totals per species, species in order of description.
/// A total t falls in the band floor(t / 10) * 10 (250.00 and 259.99 in 250; 260.00 in 260).
std::vector<HistogramaEspecie> histogramaPorEspecie(const std::vector<LinhaRomaneio> &linhas);

/// Paints the report on `device` (its page size and margins as set) and returns the number
/// of pages. `aoPintarPagina`, when given, is told of each page as it starts to be painted
/// (its number from 1, and how many pages there are). Throws when the device cannot be
/// painted on.
int desenhaRomaneio(const Romaneio &romaneio, QPagedPaintDevice &device,
                    const std::function<void(int pagina, int paginas)> &aoPintarPagina = {});

/// Sets a printer up for the report: A4, portrait, the report's title as document name.
void preparaImpressora(QPrinter &printer, const Romaneio &romaneio);

/// Writes the report into a PDF file (A4); returns the number of pages. Throws with the
/// operator's message when the file cannot be written.
int gravaRomaneioPdf(const Romaneio &romaneio, const QString &arquivo);

/// Title of the report, e.g. "Romaneio de Abate - Lote 12 / 1".
QString tituloRomaneio(const Romaneio &romaneio);

} // namespace pesagem::weighing
