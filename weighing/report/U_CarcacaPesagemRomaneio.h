#pragma once
/// TF_CarcacaPesagemRomaneio: the preview of the lot's weighing report, from which the
/// operator prints it (the platform's print dialog) or saves it as PDF. Opened by the
/// weighing window's "&Romaneio".

#include "weighing/report/RomaneioAbate.h"

#include <QPrintPreviewDialog>

class QAction;

namespace pesagem::weighing {

class TF_CarcacaPesagemRomaneio : public QPrintPreviewDialog {
    Q_OBJECT
public:
    explicit TF_CarcacaPesagemRomaneio(Romaneio romaneio, QWidget *parent = nullptr);
    ~TF_CarcacaPesagemRomaneio() override;

    /// Writes the report into `arquivo` as PDF.
    void SalvarPdf(const QString &arquivo);
    /// Pages of the report as the preview last painted it.
    int paginas() const { return m_paginas; }

private:
    /// "Salvar em PDF": asks for the file, then writes it.
    void aSalvarPdfClick();

    Romaneio m_romaneio;
    int m_paginas = 0;
};

} // namespace pesagem::weighing
