// The lot's weighing report (romaneio de abate): what it prints for the demonstration lots,
// that its head counts and totals agree with the weighing window, how a big lot paginates,
// the weight bands of its histogram, and the "&Romaneio" button of the weighing window.
#include "framework/C_NumEdit.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/DbText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"
#include "tests/support/ModuleWindowTest.h"
#include "tests/support/PdfText.h"
#include "weighing/report/RomaneioAbate.h"
#include "weighing/report/U_CarcacaPesagemRomaneio.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPrintPreviewWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <set>

using namespace pesagem;
using pesagem::weighing::TF_CarcacaPesagem;

namespace {

class RomaneioTest : public test::ModuleWindowTest {
protected:
    RomaneioTest() : ModuleWindowTest(QStringLiteral("romaneio_host")) {}
    // Resets the window before the base fixture's own teardown runs, so the window is destroyed
    // first, while everything the base fixture tears down is still in place.
    void TearDown() override
    {
        m_janela.reset();
        ModuleWindowTest::TearDown();
    }

    /// The weighing window on `lote`, chosen as the operator chooses it.
    TF_CarcacaPesagem &janela(double lote)
    {
        // Each call replaces and destroys the previous window, so a reference returned by an
        // earlier call dangles afterwards.
        m_janela = std::make_unique<TF_CarcacaPesagem>();
        m_janela->show();
        // A lot of 0 leaves the window with no lot chosen. The button test uses this to reach the
        // "Lote não selecionado" warning.
        if (lote != 0) {
            // Types the lot into NumEdit1 and then calls Atualizar through ui::guard, as the
            // operator's choice would. Failures land in m_erros, which tests check right after
            // opening.
            m_janela->findChild<framework::TNumEdit *>(QStringLiteral("NumEdit1"))->setValue(lote);
            ui::guard([this] { m_janela->Atualizar(); });
        }
        return *m_janela;
    }
    QString totalDaJanela(const char *nome) const
    {
        // A missing widget gives "<no NAME>" instead of a null dereference, so an expectation
        // fails with a readable value and the test does not crash.
        auto *t = m_janela->findChild<ui::DbText *>(QString::fromLatin1(nome));
        return t ? t->text().trimmed() : QStringLiteral("<no %1>").arg(QLatin1String(nome));
    }
    /// The report of `lote` written as PDF; returns its text, page by page.
    QStringList pdf(double lote, double empresa = 0)
    {
        // The file is named after the lot truncated to an integer, so a second call for the same
        // lot overwrites the first file.
        const QString file = m_dir.filePath(QStringLiteral("romaneio-%1.pdf").arg(qint64(lote)));
        // The page count that the writer reports is kept in m_paginas. Tests compare it with the
        // pages that pdfPages extracts from the file.
        m_paginas = weighing::gravaRomaneioPdf(weighing::leRomaneio(lote, empresa), file);
        return test::pdfPages(file);
    }

    // Owned here so TearDown can destroy it before the base fixture.
    std::unique_ptr<TF_CarcacaPesagem> m_janela;
    // Every PDF of a test goes here and is removed with the fixture.
    QTemporaryDir m_dir;
    int m_paginas = 0;
};

/// Whether some line of `text` matches `pattern`.
bool temLinha(const QString &text, const QString &pattern)
{
    // MultilineOption makes ^ and $ match at each line of the joined page text, so the anchored
    // row patterns below check whole lines.
    return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text).hasMatch();
}

TEST_F(RomaneioTest, Lot1PrintsItsHeaderHeadCountsRowsAndTheWindowsTotals)
{
    TF_CarcacaPesagem &w = janela(1);
    ASSERT_EQ(w.loteSelecionado(), 1.0);
    // Opening the window on lot 1 must record no error before the report is read.
    ASSERT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
    // Reads the report with the lot and company the window holds, as the window's own button
    // would.
    const QStringList paginas = pdf(w.loteSelecionado(), w.empresaSelecionada());
    // The page count returned by gravaRomaneioPdf must equal the number of pages in the written
    // file.
    ASSERT_EQ(paginas.size(), m_paginas);
    const QString texto = paginas.join(QLatin1Char('\n'));

    EXPECT_TRUE(texto.contains(QStringLiteral("Romaneio de Abate")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Empresa: 01 - FRIGORÍFICO BOM GADO LTDA - MATRIZ")));
    EXPECT_TRUE(temLinha(texto, QStringLiteral("Número: 1\\s+Lote: 1001\\s+Sequência: 1")));
    EXPECT_TRUE(texto.contains(
        QStringLiteral("Data do Abate: ") +
        test::scalar(m_db->db(), QStringLiteral("select to_char(current_date, 'DD/MM/YYYY')")).toString()));
    EXPECT_TRUE(texto.contains(QStringLiteral("Situação: Aberto")));

    // Head counts: the window's own lot-level values of its rows.
    db::Query &linhas = w.linhas();
    ASSERT_FALSE(linhas.isEmpty());
    // QString::number of the float prints 10.0 as "10", the same form the report uses for head
    // counts.
    auto valor = [&](const char *campo) {
        return QString::number(linhas.fieldByName(QLatin1String(campo)).asFloat());
    };
    // Pins the value, so the containment check that follows cannot pass on an empty or unexpected
    // count.
    EXPECT_EQ(valor("TOTAL_RECEBIDAS"), QStringLiteral("10"));
    EXPECT_TRUE(texto.contains(QStringLiteral("Cabeças recebidas: ") + valor("TOTAL_RECEBIDAS")))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Pesadas: ") + totalDaJanela("DBText1")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Mortos em transporte: ") + valor("QUANTIDADE_MORTOS_VIAGEM")));
    EXPECT_EQ(valor("QUANTIDADE_MORTOS_VIAGEM"), QStringLiteral("1"));
    EXPECT_TRUE(
        texto.contains(QStringLiteral("Mortos em sequestro: ") + valor("QUANTIDADE_MORTOS_SEQUESTRO")));

    // Rows in carcass-number order, with the company's side-B destination.
    EXPECT_TRUE(temLinha(
        texto,
        QStringLiteral("^\\s*001\\s+120,00\\s+002\\s+118,00\\s+238,00\\s+BOI\\s+BOI 200,01 A 300 KG\\s+"
                       "MERCADO INTERNO\\s+PRIMEIRA\\s*$")))
        << texto.toStdString();
    // Row 003/004 totals 131,50 + 129,70 = 261,20, and both of its destinations are EXPORTAÇÃO.
    EXPECT_TRUE(temLinha(
        texto, QStringLiteral("^\\s*003\\s+131,50\\s+004\\s+129,70\\s+261,20\\s+BOI\\s+.*EXPORTAÇÃO\\s+"
                              "EXPORTAÇÃO\\s+PRIMEIRA")));
    EXPECT_TRUE(temLinha(
        texto, QStringLiteral("Número\\s+Peso1\\s+Número\\s+Peso2\\s+Total\\s+Gênero\\s+Classificação\\s+"
                              "Destino\\s+Destino B\\s+Qualidade")));
    // The spaces around each number stop a match inside a weight. Carcass 009 must come before
    // 011.
    EXPECT_LT(texto.indexOf(QStringLiteral(" 009 ")), texto.indexOf(QStringLiteral(" 011 ")));

    // The lot's totals are the window's, to the character.
    EXPECT_EQ(totalDaJanela("DBText2"), QStringLiteral("1.356,70"));
    // Compares against the window's own DbText values, so the report and the window cannot
    // disagree on formatting.
    EXPECT_TRUE(texto.contains(QStringLiteral("Total de Cabeças: ") + totalDaJanela("DBText1")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Peso Total: ") + totalDaJanela("DBText2")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Média (Peso): ") + totalDaJanela("DBText3")));

    // Summaries: per species, class and destination, each adding up to the lot.
    EXPECT_TRUE(temLinha(texto, QStringLiteral("^\\s*BOI\\s+3\\s+695,00\\s+231,67\\s*$")));
    EXPECT_TRUE(temLinha(texto, QStringLiteral("^\\s*VACA\\s+2\\s+378,50\\s+189,25\\s*$")));
    EXPECT_TRUE(temLinha(texto, QStringLiteral("^\\s*BOI 200,01 A 300 KG\\s+2\\s+499,20\\s+249,60\\s*$")));
    EXPECT_TRUE(temLinha(texto, QStringLiteral("^\\s*MERCADO INTERNO\\s+4\\s+926,50\\s+231,63\\s*$")));
    EXPECT_TRUE(temLinha(texto, QStringLiteral("^\\s*MORTO EM TRANSPORTE\\s+1\\s+169,00\\s+169,00\\s*$")));

    // The histogram names each species with its head.
    EXPECT_TRUE(texto.contains(QStringLiteral("Distribuição do Peso Total por Gênero (faixas de 10 kg)")));
    // The histogram legend writes "cabeça" for one head and "cabeças" for more.
    for (const QString &especie : {QStringLiteral("BOI (3 cabeças)"), QStringLiteral("VACA (2 cabeças)"),
                                   QStringLiteral("TOURO (1 cabeça)")})
        EXPECT_TRUE(texto.contains(especie)) << especie.toStdString();

    // Every page carries its own "Página i de N", with N the total page count.
    for (int i = 0; i < paginas.size(); ++i)
        EXPECT_TRUE(paginas[i].contains(QStringLiteral("Página %1 de %2").arg(i + 1).arg(paginas.size())));
}

TEST_F(RomaneioTest, EveryRowOfTheLotIsListedAsTheWindowsTotalsCountThem)
{
    // With stock-control version 2 the window lists only rows of origin 'M' (row 6 is 'B'),
    // while its totals count every row; a row without species or class is listed as well, and
    // so are a BOI whose side B is not weighed yet (no total) and a VACA whose side B is 0.
    exec(QStringLiteral("update novra.config_novra set versao_controle_estoque = 2"));
    // Adds three rows. Row 13/14 has no species, class or quality, and 100,25 + 99,75 = 200,00.
    // Row 15/16 has no side B, so it has no total. Row 17/18 has side B 0, so its total is 90,00.
    exec(QStringLiteral(
        "insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, origem, "
        "id_especie_gado, id_classificacao_pesagem, id_tipificacao_gado) "
        "values (1, 13, 14, 100.25, 99.75, 'M', null, null, null), (1, 15, 16, 110.40, null, 'M', 1, 13, 1), "
        "(1, 17, 18, 90.00, 0, 'M', 2, null, 3)"));
    TF_CarcacaPesagem &w = janela(1);
    // The grid shows 5 rows, while the report below lists 9.
    EXPECT_EQ(w.linhas().recordCount(), 5) << "the grid hides row 6 and the rows without species, class "
                                              "or quality";
    const QString texto = pdf(1).join(QLatin1Char('\n'));
    EXPECT_TRUE(texto.contains(QStringLiteral("Pesagens (9)")));
    EXPECT_EQ(totalDaJanela("DBText1"), QStringLiteral("9"));
    EXPECT_TRUE(texto.contains(QStringLiteral("Total de Cabeças: 9")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Peso Total: ") + totalDaJanela("DBText2")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Média (Peso): ") + totalDaJanela("DBText3")));
    EXPECT_TRUE(temLinha(texto, QStringLiteral("^\\s*011\\s+142,30\\s+012\\s+140,90\\s+283,20\\s+TOURO")));
    EXPECT_TRUE(temLinha(texto, QStringLiteral("^\\s*013\\s+100,25\\s+014\\s+99,75\\s+200,00\\s*$")));

    // Every summary line: its head counts every row of the group, its total and average only
    // the rows with a total (as the lot's totals do), a side of 0 included.
    const struct {
        // Each entry becomes one anchored line pattern. The group is inserted as regex, so
        // parentheses are escaped.
        const char *grupo;
        const char *cabecas, *total, *media;
    } resumos[] = {
        // per species
        {"BOI", "4", "695,00", "231,67"},
        {"VACA", "3", "468,50", "156,17"},
        {"TOURO", "1", "283,20", "283,20"},
        // per weight class
        {"BOI 100,01 A 200 KG", "1", "195,80", "195,80"},
        {"BOI 200,01 A 300 KG", "3", "499,20", "249,60"},
        {"VACA 100,01 A 200 KG", "1", "169,00", "169,00"},
        {"VACA 200,01 A 300 KG", "1", "209,50", "209,50"},
        {"TOURO 200,01 A 300 KG", "1", "283,20", "283,20"},
        {"\\(não informado\\)", "2", "290,00", "145,00"},
        // per destination
        {"MERCADO INTERNO", "5", "926,50", "231,63"},
        {"EXPORTAÇÃO", "1", "261,20", "261,20"},
        {"MORTO EM TRANSPORTE", "2", "259,00", "129,50"},
        // species and destination of the row without them
        {"\\(não informado\\)", "1", "200,00", "200,00"},
    };
    // Collects every missing summary line before failing, so one run reports all of them along
    // with the full text.
    QStringList faltam;
    for (const auto &r : resumos)
        if (!temLinha(texto, QStringLiteral("^\\s*%1\\s+%2\\s+%3\\s+%4\\s*$")
                                 .arg(QString::fromUtf8(r.grupo), QLatin1String(r.cabecas),
                                      QLatin1String(r.total), QLatin1String(r.media))))
            faltam << QStringLiteral("%1 %2 %3 %4")
                          .arg(QString::fromUtf8(r.grupo), QLatin1String(r.cabecas), QLatin1String(r.total),
                               QLatin1String(r.media));
    EXPECT_TRUE(faltam.isEmpty()) << "missing: " << faltam.join(QStringLiteral("; ")).toStdString() << "\n"
                                  << texto.toStdString();
}

TEST_F(RomaneioTest, ClosedLotAndTheSideBColumnFollowTheChosenCompany)
{
    // The closing time is read from the database, so the expected "Encerrado em" text matches the
    // report to the second.
    const QString fechamento =
        test::scalar(m_db->db(), QStringLiteral("select to_char(data_encerramento, 'DD/MM/YYYY HH24:MI:SS') "
                                                "from novra_pec.lote_abate where id_lote_abate = 3"))
            .toString();
    const QString texto3 = pdf(3).join(QLatin1Char('\n'));
    EXPECT_TRUE(texto3.contains(QStringLiteral("Situação: Encerrado em %1 por OPERADOR").arg(fechamento)))
        << texto3.toStdString();
    EXPECT_TRUE(texto3.contains(QStringLiteral("Total de Cabeças: 4")));

    // Company 1 shows a destination per side, company 2 does not; 0 takes the lot's company.
    const struct {
        int usaCompanhia1;
        double empresa;
        bool destinoB;
    } casos[] = {{1, 0, true}, {1, 1, true}, {1, 2, false}, {0, 0, false}, {0, 1, false}};
    for (const auto &c : casos) {
        // The parameter row is changed before each read, so each case sees its own flag.
        exec(QStringLiteral("update novra_pec.parametros set utiliza_desclassificacao_banda = %1 where "
                            "codigo_empresa = 1")
                 .arg(c.usaCompanhia1));
        const weighing::Romaneio r = weighing::leRomaneio(1, c.empresa);
        EXPECT_EQ(r.usaDestinoB, c.destinoB) << c.usaCompanhia1 << " " << c.empresa;
        EXPECT_EQ(r.empresa, QStringLiteral("01 - FRIGORÍFICO BOM GADO LTDA - MATRIZ"))
            << "always the lot's company";
        const QString texto = pdf(1, c.empresa).join(QLatin1Char('\n'));
        EXPECT_EQ(texto.contains(QStringLiteral("Destino B")), c.destinoB)
            << c.usaCompanhia1 << " " << c.empresa;
    }
}

TEST_F(RomaneioTest, AnUnknownLotIsRefusedAndALotWithoutRowsStillPrints)
{
    // An unknown lot must throw with exactly this message. Reaching the next line means nothing
    // was thrown.
    try {
        weighing::leRomaneio(999);
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Lote 999 não encontrado.");
    }
    // Lot 2 has no weighings: one page, zero heads, the received count still shown, and no
    // histogram section.
    const QStringList paginas = pdf(2);
    ASSERT_EQ(paginas.size(), 1);
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("Pesagens (0)")));
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("Total de Cabeças: 0")));
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("Cabeças recebidas: 6")));
    EXPECT_FALSE(paginas[0].contains(QStringLiteral("Distribuição do Peso")));
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("Página 1 de 1")));

    // The temporary directory exists but this subfolder does not, so writing the file must throw
    // std::runtime_error.
    const QString pasta = m_dir.filePath(QStringLiteral("nao-existe/romaneio.pdf"));
    EXPECT_THROW(weighing::gravaRomaneioPdf(weighing::leRomaneio(1), pasta), std::runtime_error);
}

TEST_F(RomaneioTest, TwoThousandAnimalsPaginateWithEveryPageNumberedAndEveryRowPresent)
{
    constexpr int kAnimais = 2000;
    // Lot 2: BOI and VACA alternately, totals spread over some 90 kg.
    exec(QStringLiteral("insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, "
                        "peso2, id_especie_gado, "
                        "id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, origem) "
                        "select 2, 2 * n - 1, 2 * n, 100 + n % 50, 98.5 + n % 37, 1 + n % 2, 13 + 10 * (n % "
                        "2), 1, 1, 'M' "
                        "from generate_series(1, %1) n")
             .arg(kAnimais));
    const QStringList paginas = pdf(2);
    ASSERT_GT(paginas.size(), 10);
    EXPECT_EQ(paginas.size(), m_paginas);

    // Three or more digits, because carcass numbers reach 3999. Weights allow a dot as thousands
    // separator. Each match captures both carcass numbers.
    const QRegularExpression linha(
        QStringLiteral("^\\s*(\\d{3,})\\s+[\\d.]+,\\d\\d\\s+(\\d{3,})\\s+[\\d.]+,\\d\\d\\s+"
                       "[\\d.]+,\\d\\d\\s+(BOI|VACA)\\s+\\S.*\\s+MERCADO INTERNO\\s+PRIMEIRA\\s*$"),
        QRegularExpression::MultilineOption);
    std::set<int> numeros;
    int anterior = 0;
    for (int i = 0; i < paginas.size(); ++i) {
        const QString &p = paginas[i];
        EXPECT_TRUE(p.contains(QStringLiteral("Página %1 de %2").arg(i + 1).arg(paginas.size())))
            << "page " << i + 1;
        EXPECT_TRUE(p.contains(QStringLiteral("Romaneio de Abate"))) << "page " << i + 1;
        int nestaPagina = 0;
        for (auto it = linha.globalMatch(p); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int n = m.captured(1).toInt();
            // Follows from carcaca2 = 2n = carcaca1 + 1.
            EXPECT_EQ(m.captured(2).toInt(), n + 1);
            // Strictly increasing across all pages, so rows are in carcass order and none is
            // repeated across a page break.
            EXPECT_GT(n, anterior) << "carcass-number order";
            anterior = n;
            numeros.insert(n);
            ++nestaPagina;
        }
        // Only pages that list rows must repeat the column head. A closing summary page may have
        // none.
        if (nestaPagina > 0) {
            EXPECT_TRUE(temLinha(p, QStringLiteral("Número\\s+Peso1\\s+Número\\s+Peso2")))
                << "head repeated, page " << i + 1;
        }
    }
    // 2000 distinct first-side numbers, from 1 to 2·2000−1 = 3999: every row is present.
    EXPECT_EQ(int(numeros.size()), kAnimais);
    EXPECT_EQ(*numeros.begin(), 1);
    EXPECT_EQ(*numeros.rbegin(), 2 * kAnimais - 1);
    const QString texto = paginas.join(QLatin1Char('\n'));
    // Accepts the head total with or without thousands grouping.
    EXPECT_TRUE(texto.contains(QStringLiteral("Total de Cabeças: 2.000")) ||
                texto.contains(QStringLiteral("Total de Cabeças: 2000")));
    EXPECT_TRUE(texto.contains(QStringLiteral("BOI (1000 cabeças)")));
    EXPECT_TRUE(texto.contains(QStringLiteral("VACA (1000 cabeças)")));
}

TEST(RomaneioHistogramaTest, TotalsFallInTheir10KgBand)
{
    auto linha = [](const QString &especie, std::optional<double> total) {
        // Only species and total are set; the histogram reads no other field.
        weighing::LinhaRomaneio l;
        l.especie = especie;
        l.total = total;
        return l;
    };
    // Traced bands, each the total rounded to two places and then floored to 10 kg. For BOI:
    // 250,00, 259,99, 249,996→250,00 and 120,1+129,9 all land in 250. 260,00 and 259,996→260,00
    // land in 260. 0,1+0,2+9,7 lands in 10, and 9,99 lands in 0. The nullopt row is dropped.
    const std::vector<weighing::LinhaRomaneio> linhas{
        linha(QStringLiteral("BOI"), 250.00),
        linha(QStringLiteral("BOI"), 259.99),
        linha(QStringLiteral("BOI"), 260.00),
        linha(QStringLiteral("BOI"), 259.996),         // printed 260,00: the 260 band
        linha(QStringLiteral("BOI"), 249.996),         // printed 250,00: the 250 band
        linha(QStringLiteral("BOI"), 120.1 + 129.9),   // 250 whatever the binary rounding
        linha(QStringLiteral("BOI"), 0.1 + 0.2 + 9.7), // 10
        linha(QStringLiteral("BOI"), 9.99),
        linha(QStringLiteral("BOI"), std::nullopt), // no total: not drawn
        linha(QStringLiteral("VACA"), 0),
        linha(QString(), 305.5),
    };
    // Each entry maps a band's lower bound to its count. The empty species is reported as "(não
    // informado)", and the expectations below pin the order of the three entries.
    const auto h = weighing::histogramaPorEspecie(linhas);
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0].especie, QStringLiteral("(não informado)"));
    EXPECT_EQ(h[0].faixas, (std::map<int, int>{{300, 1}}));
    EXPECT_EQ(h[1].especie, QStringLiteral("BOI"));
    EXPECT_EQ(h[1].faixas, (std::map<int, int>{{0, 1}, {10, 1}, {250, 4}, {260, 2}}));
    EXPECT_EQ(h[2].especie, QStringLiteral("VACA"));
    EXPECT_EQ(h[2].faixas, (std::map<int, int>{{0, 1}}));
}

TEST_F(RomaneioTest, TheButtonRefusesWithoutALotAndOtherwisePreviewsTheReport)
{
    // The window opens with no lot, so the button must refuse.
    TF_CarcacaPesagem &w = janela(0);
    auto *botao = w.findChild<QToolButton *>(QStringLiteral("bRomaneio"));
    ASSERT_NE(botao, nullptr);
    EXPECT_EQ(botao->text(), QStringLiteral("&Romaneio"));
    // The button must sit right after bConfigurarImportacao in the button strip's layout.
    QLayout *faixa = w.findChild<QWidget *>(QStringLiteral("ToolBar1_Botoes"))->layout();
    EXPECT_EQ(faixa->indexOf(botao),
              faixa->indexOf(w.findChild<QToolButton *>(QStringLiteral("bConfigurarImportacao"))) + 1);

    QStringList abertas;
    // Records every modal window the runner would open. None is expected when no lot is chosen.
    ui::ScopedModalRunner runner([&](QWidget *janela) { abertas << janela->objectName(); });
    QTest::mouseClick(botao, Qt::LeftButton);
    // Exactly one dialog: a warning with only an Ok button.
    ASSERT_EQ(ui::DialogSeam::records().size(), 1);
    EXPECT_EQ(ui::DialogSeam::records()[0].text, QStringLiteral("Atenção! Lote não selecionado!"));
    EXPECT_EQ(ui::DialogSeam::records()[0].kind, ui::MsgKind::Warning);
    EXPECT_EQ(ui::DialogSeam::records()[0].buttons, ui::Buttons(ui::Button::Ok));
    EXPECT_TRUE(abertas.isEmpty());
}

TEST_F(RomaneioTest, TheWindowsReportShowsSideBAsItsGridDoes)
{
    // The grid keeps the parameters read when the window opened; so does its report.
    TF_CarcacaPesagem &w = janela(1);
    // The parameter is changed after the window has opened. The report from the button still shows
    // Destino B because it uses the parameters the window read at opening.
    exec(QStringLiteral(
        "update novra_pec.parametros set utiliza_desclassificacao_banda = 0 where codigo_empresa = 1"));
    const QString file = m_dir.filePath(QStringLiteral("lado-b.pdf"));
    int previews = 0;
    // Saves the PDF from inside the preview, which the runner hands over instead of running its
    // modal loop.
    ui::ScopedModalRunner runner([&](QWidget *janela) {
        ++previews;
        if (auto *preview = qobject_cast<weighing::TF_CarcacaPesagemRomaneio *>(janela))
            preview->SalvarPdf(file);
    });
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("bRomaneio")), Qt::LeftButton);
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
    EXPECT_TRUE(test::pdfText(file).contains(QStringLiteral("Destino B")));
}

TEST_F(RomaneioTest, ThePreviewShowsItsPagesAsTheyArePainted)
{
    // Lot 2 with 300 animals: some pages.
    exec(QStringLiteral(
        "insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, "
        "peso2, id_especie_gado, id_classificacao_pesagem, id_qualidade_carcaca, "
        "id_tipificacao_gado, origem) "
        "select 2, 2 * n - 1, 2 * n, 120, 118, 1, 13, 1, 1, 'M' from generate_series(1, 300) n"));
    TF_CarcacaPesagem &w = janela(2);
    QStringList vistos;
    QTimer vigia;
    // With an interval of 0 the timer fires whenever the event loop runs, including while the
    // preview paints.
    vigia.setInterval(0);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        for (QWidget *t : QApplication::topLevelWidgets()) {
            // Only the visible wait panel named pnlAguarde is sampled.
            if (t->objectName() != QLatin1String("pnlAguarde") || !t->isVisible())
                continue;
            auto *texto = t->findChild<QLabel *>(QStringLiteral("lblAguarde"));
            auto *barra = t->findChild<QProgressBar *>(QStringLiteral("pbAguarde"));
            ASSERT_TRUE(texto && barra);
            const QString visto =
                QStringLiteral("%1 %2/%3").arg(texto->text()).arg(barra->value()).arg(barra->maximum());
            // Keeps a state only when it differs from the last one seen, so a repeated frame adds
            // nothing.
            if (vistos.isEmpty() || vistos.back() != visto)
                vistos << visto;
        }
    });
    int paginas = 0;
    // Starts sampling just before the preview shows and stops right after. Showing it is what
    // paints the pages and drives the wait panel.
    ui::ScopedModalRunner runner([&](QWidget *janela) {
        vigia.start();
        janela->show(); // the preview paints its pages as it shows itself
        vigia.stop();
        if (auto *preview = qobject_cast<weighing::TF_CarcacaPesagemRomaneio *>(janela))
            paginas = preview->paginas();
        janela->close();
    });
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("bRomaneio")), Qt::LeftButton);
    ASSERT_GT(paginas, 1);
    // The last state seen must be "N/N", with N the preview's own page count.
    EXPECT_TRUE(vistos.contains(QStringLiteral("Aguarde, montando o romaneio... %1/%1").arg(paginas)))
        << vistos.join(u'|').toStdString();
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(RomaneioTest, ThePreviewRunsInTheRealModalLoopAndSavesAPdf)
{
    TF_CarcacaPesagem &w = janela(1);
    ASSERT_EQ(w.loteSelecionado(), 1.0);
    const QString file = m_dir.filePath(QStringLiteral("da-janela.pdf"));
    QString titulo;
    int paginas = 0;
    bool temImprimir = false;
    bool temSalvar = false;
    // The real modal loop: the preview is answered from inside it and then closed.
    QTimer poll;
    // Stops polling after 60 s if no preview ever becomes the active modal widget, so the test
    // does not poll forever.
    const QDeadlineTimer prazo(60'000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Looks for the preview as the active modal widget, which is reached only once the real
        // modal loop has opened it.
        auto *preview =
            qobject_cast<weighing::TF_CarcacaPesagemRomaneio *>(QApplication::activeModalWidget());
        if (!preview) {
            if (prazo.hasExpired())
                poll.stop();
            return;
        }
        // Stops first, so the handler does not run again while the preview is being read and
        // closed.
        poll.stop();
        titulo = preview->windowTitle();
        if (auto *widget = preview->findChild<QPrintPreviewWidget *>()) {
            // Forces the preview to lay out its pages before pageCount is read.
            widget->updatePreview();
            paginas = widget->pageCount();
        }
        for (QAction *a : preview->findChild<QToolBar *>()->actions()) {
            temSalvar = temSalvar || a->objectName() == QStringLiteral("aSalvarPdf");
            // Looks for a print action by its text in English or Portuguese, and for the save
            // action by its object name.
            temImprimir = temImprimir || a->text().contains(QStringLiteral("Print"), Qt::CaseInsensitive) ||
                          a->text().contains(QStringLiteral("Imprim"), Qt::CaseInsensitive);
        }
        preview->SalvarPdf(file);
        // Closing the preview ends its modal loop, which lets the mouse click below return.
        preview->close();
    });
    poll.start(50);
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("bRomaneio")), Qt::LeftButton);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
    EXPECT_EQ(titulo, QStringLiteral("Romaneio de Abate - Lote 1001 / 1"));
    // Lot 1's report fills 2 pages in the preview.
    EXPECT_EQ(paginas, 2);
    EXPECT_TRUE(temImprimir);
    EXPECT_TRUE(temSalvar);
    const QString texto = test::pdfText(file);
    EXPECT_TRUE(texto.contains(QStringLiteral("Cabeças recebidas: 10")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Peso Total: 1.356,70")));
}

} // namespace
