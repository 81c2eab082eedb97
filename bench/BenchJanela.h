#pragma once
// What the bench programs that drive the weighing window share: a run in which nothing may wait
// for an answer, lot 2 filled with a run of rows, and the window open on it for every pass.
#include "bench/Bench.h"
#include "framework/C_NumEdit.h"
#include "framework/C_PesquisaGlobal5.h"
#include "framework/PesquisaCompartilhada.h"
#include "platform/pgserver/PrivateServer.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QScopeGuard>
#include <QString>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace pesagem::bench {

/// While it lives, an error or a message dialog is printed as "<programa>: <text>" on stderr
/// and marks the run as failed instead of waiting for an answer.
class SemEspera {
public:
    explicit SemEspera(const char *programa) : m_programa(programa)
    {
        ui::setErrorHandler([this](const QString &m) { falha(m); });
        ui::DialogSeam::install([this](const ui::DialogRecord &r) {
            falha(r.text);
            return ui::Button::Ok;
        });
    }
    ~SemEspera()
    {
        ui::DialogSeam::uninstall();
        ui::setErrorHandler(nullptr);
    }
    SemEspera(const SemEspera &) = delete;
    SemEspera &operator=(const SemEspera &) = delete;

    bool falhou() const { return m_falhou; }

private:
    void falha(const QString &texto)
    {
        std::fprintf(stderr, "%s: %s\n", m_programa, qPrintable(texto));
        m_falhou = true;
    }

    const char *m_programa;
    bool m_falhou = false;
};

/// The lot that preencheLote2 fills and executaNaJanela opens.
inline constexpr double kLoteDaJanela = 2;

/// Gives lot 2 `animais` rows of species 1 weighing 120 + 118 kg, with their class (200 to
/// 300 kg), quality 1 and destination 1.
inline void preencheLote2(pgserver::PrivateServer &server, int animais)
{
    server.runSql(QStringLiteral("pesagem"), QStringLiteral(R"(
insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, id_especie_gado,
                                       id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, origem)
select 2, 2 * n - 1, 2 * n, 120, 118, 1,
       (select id_classificacao_pesagem from novra_pec.classificacao_pesagem
         where id_especie_gado = 1 and codigo_empresa = 1 and 238 between peso_inicial and peso_final limit 1),
       1, 1, 'M'
  from generate_series(1, %1) n)")
                                                 .arg(animais));
}

/// executa with the weighing window on lot 2, which gets `animais` rows (preencheLote2). Nothing
/// may wait for an answer (SemEspera). Each pass opens a window of its own on its database (the
/// window listens for the lot's changes on the connection it is shown on): `liga` runs on the
/// pass's connection first in the first round (may be empty); then the shared lookup is put in
/// place, the window is shown, `abre` sets up the program's own part of it (may be empty), lot 2
/// is chosen and loaded, and `mede` runs. Returns the program's exit code.
inline int executaNaJanela(const char *programa, int argc, char **argv, int animais,
                           const std::function<void(const QSqlDatabase &)> &liga,
                           const std::function<void(weighing::TF_CarcacaPesagem &)> &abre,
                           const std::function<void(tools::ServidorDescartavel &, const Passagem &,
                                                    weighing::TF_CarcacaPesagem &)> &mede)
{
    SemEspera semEspera(programa);
    const int codigo = executa(
        programa, argc, argv,
        [animais](tools::ServidorDescartavel &servidor) { preencheLote2(servidor.server(), animais); },
        [&](tools::ServidorDescartavel &servidor, const Passagem &passagem) {
            if (liga && passagem.rodada == 0)
                liga(passagem.db);
            framework::TF_PesquisaGlobal5 pesquisa;
            framework::DefinePesquisaCompartilhada(&pesquisa);
            const auto semPesquisa = qScopeGuard([] { framework::DefinePesquisaCompartilhada(nullptr); });
            weighing::TF_CarcacaPesagem janela;
            janela.show();
            if (abre)
                abre(janela);
            auto *lote = janela.findChild<framework::TNumEdit *>(QStringLiteral("NumEdit1"));
            if (!lote)
                throw std::runtime_error("a janela não tem o campo do lote");
            lote->setValue(kLoteDaJanela);
            janela.Atualizar();
            mede(servidor, passagem, janela);
        });
    return semEspera.falhou() ? 1 : codigo;
}

} // namespace pesagem::bench
