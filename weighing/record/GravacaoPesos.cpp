/*
 * Holds scale captures until their row is saved, then decides for each side whether the save
 * records a capture, a typed weight or nothing. capturou adds a pending capture and registros only
 * reads that list. gravada, descarta and descartaOutras prune it. registros must run before
 * gravada, because gravada drops the captures that registros matched.
 */
#include "weighing/record/GravacaoPesos.h"

#include <cmath>

namespace pesagem::weighing::registro {

namespace {

bool nulo(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

/// A saved weight worth naming as replaced: there, and not zero ("not weighed yet").
std::optional<double> substituido(const QVariant &antes)
{
    // Zero counts as not weighed yet, so overwriting 0 with 120,5 records no replaced weight.
    if (nulo(antes) || antes.toDouble() == 0)
        return std::nullopt;
    return antes.toDouble();
}

} // namespace

bool GravacaoPesos::mesmoPeso(const QVariant &a, const QVariant &b)
{
    if (nulo(a) || nulo(b))
        return nulo(a) && nulo(b);
    // Null equals only null, so clearing 120,5 or filling an empty cell counts as a change.
    // Numbers within 1e-9 are equal, so the binary noise of a sum is not a new weight.
    return std::abs(a.toDouble() - b.toDouble()) < 1e-9;
}

void GravacaoPesos::capturou(double idCarcacaPesagem, int lado, const balanca::Leitura &leitura,
                             quint64 assentamento)
{
    // At most one capture waits per cell, so a second F5 on the same side replaces the first.
    m_pendentes.removeIf(
        [&](const Pendente &p) { return p.idCarcacaPesagem == idCarcacaPesagem && p.lado == lado; });
    m_pendentes.append({idCarcacaPesagem, lado, leitura, assentamento});
}

QList<Registro> GravacaoPesos::registros(const LinhaGravada &linha, const Estacao &estacao) const
{
    QList<Registro> saida;
    for (int lado = 1; lado <= 2; ++lado) {
        const QVariant &antes = linha.antes[lado - 1];
        const QVariant &depois = linha.depois[lado - 1];
        if (mesmoPeso(antes, depois))
            continue;
        // A pending capture is used only while its weight still equals the saved one. If the
        // operator typed over it, the side falls through to the typed case.
        const Pendente *capturado = nullptr;
        for (const Pendente &p : m_pendentes)
            if (p.idCarcacaPesagem == linha.idCarcacaPesagem && p.lado == lado &&
                mesmoPeso(p.leitura.peso, depois))
                capturado = &p;
        if (capturado) {
            saida.append(captura(linha.idCarcacaPesagem, lado, capturado->leitura, estacao.nome,
                                 estacao.ligacao, capturado->assentamento, substituido(antes)));
        } else if (!estacao.ligacao.isEmpty() || linha.registrado[lado - 1]) {
            const std::optional<double> peso =
                nulo(depois) ? std::nullopt : std::optional<double>(depois.toDouble());
            saida.append(digitado(linha.idCarcacaPesagem, lado, peso, estacao.nome, estacao.ligacao,
                                  substituido(antes)));
        }
    }
    return saida;
}

void GravacaoPesos::gravada(double idCarcacaPesagem)
{
    descarta(idCarcacaPesagem);
}

int GravacaoPesos::descarta(double idCarcacaPesagem)
{
    return int(
        m_pendentes.removeIf([&](const Pendente &p) { return p.idCarcacaPesagem == idCarcacaPesagem; }));
}

int GravacaoPesos::descartaOutras(double idCarcacaPesagem)
{
    return int(
        m_pendentes.removeIf([&](const Pendente &p) { return p.idCarcacaPesagem != idCarcacaPesagem; }));
}

} // namespace pesagem::weighing::registro
