#pragma once
// What the bench programs that drive the weighing window share: a run in which nothing may wait
// for an answer, and lot 2 filled with a run of rows.
#include "platform/pgserver/PrivateServer.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"

#include <QString>

#include <cstdio>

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

} // namespace pesagem::bench
