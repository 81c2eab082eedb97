#include "weighing/generation/GeracaoCarcacas.h"

#include "platform/db/Format.h"
#include "platform/db/PreparedStatement.h"
#include "platform/db/TempQuery.h"
#include "weighing/generation/EnderecoPesagem.h"
#include "weighing/lot/ConsultasPesagem.h"
#include "weighing/lot/ModeloPesagem.h"
#include "weighing/lot/PesoClasse.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>

namespace pesagem::weighing::geracao {

namespace {

namespace campo = consultas::campo;
namespace param = consultas::param;

/// The weighing times of the lot. Parameters DATA_INICIO, DATA_FIM and ID_LOTE_ABATE.
QStringList gravaHorarios()
{
    return comNomes(uR"(
UPDATE {tabela::LoteAbate}
   SET DATA_INICIO = :DATA_INICIO, DATA_FIM = :DATA_FIM
 WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
}
namespace paramHorarios {
const QString Inicio = QStringLiteral("DATA_INICIO");
const QString Fim = QStringLiteral("DATA_FIM");
} // namespace paramHorarios

/// One generated row, its key the sequence's next value, returned as ID_CARCACA_PESAGEM.
/// Parameters: the columns of the row (names in `paramInsere`).
QStringList insereCarcaca()
{
    return comNomes(uR"(
INSERT INTO {tabela::CarcacaPesagem}
  (ID_CARCACA_PESAGEM, ID_CLASSIFICACAO_PESAGEM, CARCACA1, CARCACA2, PESO1, PESO2,
   ID_QUALIDADE_CARCACA, ID_TIPIFICACAO_GADO, ID_LOTE_ABATE, ID_ESPECIE_GADO, ID_TIPIFICACAO_CARCACA,
   ID_ENDERECO_ALMOXARIFADO, ORIGEM, MODIFICADO, TARA, ID_OCORRENCIA_ABATE, NOME_TERMINAL,
   ID_ENDERECO_ALMOXARIFADO_B, ID_TIPIFICACAO_GADO_B, ORIGEM_PESO1, ORIGEM_PESO2)
VALUES
  ({proximo::CarcacaPesagem}, :ID_CLASSIFICACAO_PESAGEM, :CARCACA1, :CARCACA2, :PESO1, :PESO2,
   :ID_QUALIDADE_CARCACA, :ID_TIPIFICACAO_GADO, :ID_LOTE_ABATE, :ID_ESPECIE_GADO, :ID_TIPIFICACAO_CARCACA,
   :ID_ENDERECO_ALMOXARIFADO, :ORIGEM, :MODIFICADO, :TARA, :ID_OCORRENCIA_ABATE, :NOME_TERMINAL,
   :ID_ENDERECO_ALMOXARIFADO_B, :ID_TIPIFICACAO_GADO_B, 'G', 'G')
RETURNING ID_CARCACA_PESAGEM
)");
}
namespace paramInsere {
const QString IdClassificacaoPesagem = QStringLiteral("ID_CLASSIFICACAO_PESAGEM");
const QString Carcaca1 = QStringLiteral("CARCACA1");
const QString Carcaca2 = QStringLiteral("CARCACA2");
const QString Peso1 = QStringLiteral("PESO1");
const QString Peso2 = QStringLiteral("PESO2");
const QString IdQualidadeCarcaca = QStringLiteral("ID_QUALIDADE_CARCACA");
const QString IdTipificacaoGado = QStringLiteral("ID_TIPIFICACAO_GADO");
const QString IdLoteAbate = QStringLiteral("ID_LOTE_ABATE");
const QString IdEspecieGado = QStringLiteral("ID_ESPECIE_GADO");
const QString IdTipificacaoCarcaca = QStringLiteral("ID_TIPIFICACAO_CARCACA");
const QString IdEnderecoAlmoxarifado = QStringLiteral("ID_ENDERECO_ALMOXARIFADO");
const QString Origem = QStringLiteral("ORIGEM");
const QString Modificado = QStringLiteral("MODIFICADO");
const QString Tara = QStringLiteral("TARA");
const QString IdOcorrenciaAbate = QStringLiteral("ID_OCORRENCIA_ABATE");
const QString NomeTerminal = QStringLiteral("NOME_TERMINAL");
const QString IdEnderecoAlmoxarifadoB = QStringLiteral("ID_ENDERECO_ALMOXARIFADO_B");
const QString IdTipificacaoGadoB = QStringLiteral("ID_TIPIFICACAO_GADO_B");
} // namespace paramInsere

/// The slaughter record of a generated row, both sides weighed now by the server's clock.
/// Parameters: the values of the record (names in `paramRegistro`).
QStringList atualizaRegistroAbate()
{
    return comNomes(uR"(
UPDATE {tabela::RegistroAbate}
   SET ID_QUALIDADE = :ID_QUALIDADE, ID_TIPIFICACAO = :ID_TIPIFICACAO,
       ID_TIPIFICACAO_B = :ID_TIPIFICACAO_B, ID_ENDERECO_ALMOXARIFADO = :ID_ENDERECO_ALMOXARIFADO,
       ID_ENDERECO_ALMOXARIFADO_B = :ID_ENDERECO_ALMOXARIFADO_B, ID_ESPECIE = :ID_ESPECIE,
       DATA_PESAGEM_BANDA_A = {servidor::DataHora}, DATA_PESAGEM_BANDA_B = {servidor::DataHora}
 WHERE ID_CARCACA_PESAGEM = :ID_CARCACA_PESAGEM
)");
}
namespace paramRegistro {
const QString IdQualidade = QStringLiteral("ID_QUALIDADE");
const QString IdTipificacao = QStringLiteral("ID_TIPIFICACAO");
const QString IdTipificacaoB = QStringLiteral("ID_TIPIFICACAO_B");
const QString IdEnderecoAlmoxarifado = QStringLiteral("ID_ENDERECO_ALMOXARIFADO");
const QString IdEnderecoAlmoxarifadoB = QStringLiteral("ID_ENDERECO_ALMOXARIFADO_B");
const QString IdEspecie = QStringLiteral("ID_ESPECIE");
const QString IdCarcacaPesagem = QStringLiteral("ID_CARCACA_PESAGEM");
} // namespace paramRegistro

/// A value that is not given (0 or less) is written as null.
void bindOpcional(db::PreparedStatement &q, const QString &nome, double valor)
{
    if (valor > 0)
        q.setDouble(nome, valor);
    else
        q.setNull(nome);
}

} // namespace

QuantidadeInvalida::QuantidadeInvalida(double quantidade)
    : std::runtime_error(mensagem(quantidade).toStdString())
{
}

QString QuantidadeInvalida::mensagem(double quantidade)
{
    return QStringLiteral("Quantidade de Cabeças inválida (") + fmt::floatToStr(quantidade) +
           QStringLiteral("): um lote não recebe mais de ") +
           fmt::formatFloat(QStringLiteral("#,##0"), kMaximoCabecas) + QStringLiteral(" cabeças.");
}

int quantidadeDoPedido(double cabecas)
{
    // Compared as a double before any conversion: a value beyond the range of int converted
    // to int is undefined.
    if (!(std::fabs(cabecas) < double(kMaximoCabecas) + 1))
        throw QuantidadeInvalida(cabecas);
    return int(std::trunc(cabecas));
}

ClassificacaoAusente::ClassificacaoAusente() : std::runtime_error(mensagem().toStdString()) {}

QString ClassificacaoAusente::mensagem()
{
    return QStringLiteral("Classificação Pesagem não cadastrada para a empresa selecionada.");
}

int gera(const Pedido &pedido, const std::function<void()> &aoTerminar, const QString &databaseName,
         std::chrono::milliseconds espera)
{
    return gera(pedido, aoTerminar, Andamento(), databaseName, espera);
}

int gera(const Pedido &pedido, const std::function<void()> &aoTerminar, const Andamento &andamento,
         const QString &databaseName, std::chrono::milliseconds espera)
{
    if (pedido.quantidade > kMaximoCabecas)
        throw QuantidadeInvalida(pedido.quantidade);
    int geradas = 0;
    std::exception_ptr falha;
    {
        // The checks, the numbering and the inserts all run under the lot's lock, so that a
        // second workstation generating or importing on the lot waits for this run's last insert.
        const TravaLote trava(pedido.lote, databaseName, espera);

        // Checked again now that nobody else writes to the lot: closed by another workstation,
        // or weighed meanwhile. Nothing is written then, not even the times.
        {
            db::TempQuery q(databaseName);
            q->sql() = consultas::recusaLoteEncerrado();
            q->paramByName(param::IdLoteAbate).setDouble(pedido.lote);
            try {
                q->open();
            } catch (const db::DbError &e) {
                relancaSeEmOutroEstado(e);
                throw;
            }
        }
        if (pedido.quantidade >= 1) {
            const QString esgotado =
                loteEsgotado(pedido.lote, pedido.quantidade, pedido.informarMortos, databaseName);
            if (!esgotado.isEmpty())
                throw LoteEsgotado(esgotado.toStdString());
        }

        double n = 0;
        {
            db::TempQuery q(databaseName);
            q->sql() = consultas::maiorNumeroCarcaca();
            q->paramByName(param::IdLoteAbate).setDouble(pedido.lote);
            q->open();
            n = q->fieldByName(campo::MaiorCarcaca).asFloat();
        }
        {
            // Written even when nothing is generated afterwards.
            db::TempQuery q(databaseName);
            q->sql() = gravaHorarios();
            q->paramByName(paramHorarios::Inicio).setDateTime(pedido.inicio);
            q->paramByName(paramHorarios::Fim).setDateTime(pedido.termino);
            q->paramByName(param::IdLoteAbate).setDouble(pedido.lote);
            q->execSql();
        }

        try {
            endereco::Validador validador(databaseName);
            db::PreparedStatement insere(databaseName, insereCarcaca());
            db::PreparedStatement registro(databaseName, atualizaRegistroAbate());
            QVariant classe; // looked up with the first row: the same class for the whole run

            // What every row has in common.
            insere.setDouble(paramInsere::Peso1, 0);
            insere.setDouble(paramInsere::Peso2, 0);
            insere.setDouble(paramInsere::IdQualidadeCarcaca, pedido.qualidade);
            insere.setDouble(paramInsere::IdTipificacaoGado, pedido.tipificacaoA);
            insere.setDouble(paramInsere::IdLoteAbate, pedido.lote);
            insere.setDouble(paramInsere::IdEspecieGado, pedido.especie);
            insere.setDouble(paramInsere::IdTipificacaoCarcaca, pedido.tipificacaoCarcaca);
            bindOpcional(insere, paramInsere::IdEnderecoAlmoxarifado, pedido.enderecoA);
            insere.setText(paramInsere::Origem, OrigemModulo);
            insere.setDouble(paramInsere::Modificado, 0);
            insere.setDouble(paramInsere::Tara, pedido.tara);
            bindOpcional(insere, paramInsere::IdOcorrenciaAbate, pedido.ocorrencia);
            insere.setText(paramInsere::NomeTerminal, pedido.terminal);
            bindOpcional(insere, paramInsere::IdEnderecoAlmoxarifadoB, pedido.enderecoB);
            bindOpcional(insere, paramInsere::IdTipificacaoGadoB, pedido.tipificacaoB);
            registro.setDouble(paramRegistro::IdQualidade, pedido.qualidade);
            registro.setDouble(paramRegistro::IdTipificacao, pedido.tipificacaoA);
            bindOpcional(registro, paramRegistro::IdTipificacaoB, pedido.tipificacaoB);
            bindOpcional(registro, paramRegistro::IdEnderecoAlmoxarifado, pedido.enderecoA);
            bindOpcional(registro, paramRegistro::IdEnderecoAlmoxarifadoB, pedido.enderecoB);
            registro.setDouble(paramRegistro::IdEspecie, pedido.especie);

            // A row's slaughter record is saved in the same round trip as the next row's address
            // check (it runs first, in its own transaction, as it would alone); the last row's,
            // that of a row after which the run stops, and every one of a run without addresses,
            // alone.
            // A lot closed by another workstation between a row and its record keeps the record
            // as its row made it: the database refuses a closed lot's records (55000).
            bool registroPendente = false;
            const auto registroGravado = [&] {
                registroPendente = false;
                ++geradas;
            };
            const auto noLoteAberto = [](const std::function<void()> &passo) {
                try {
                    passo();
                } catch (const db::DbError &e) {
                    relancaSeEmOutroEstado(e);
                    throw;
                }
            };
            const auto gravaRegistroPendente = [&] {
                if (!registroPendente)
                    return;
                noLoteAberto([&] { registro.exec(); });
                registroGravado();
            };
            const auto concluiRegistro = qScopeGuard([&] {
                // however the loop ends, a row made is not left without its record
                try {
                    gravaRegistroPendente();
                } catch (...) {
                    if (!falha)
                        falha = std::current_exception();
                }
            });
            for (int i = 0; i < pedido.quantidade; ++i) {
                // Stopped by the operator: between two rows, the rows made staying.
                if (andamento && !andamento(geradas + (registroPendente ? 1 : 0), pedido.quantidade))
                    break;
                const bool comEnderecos = pedido.enderecoA > 0 || pedido.enderecoB > 0;
                if (comEnderecos) {
                    if (registroPendente)
                        noLoteAberto([&] {
                            validador.validaBandasApos(registro, registroGravado, pedido.enderecoA,
                                                       pedido.enderecoB, pedido.especie);
                        });
                    else
                        validador.validaBandas(pedido.enderecoA, pedido.enderecoB, pedido.especie);
                }

                if (!classe.isValid()) {
                    db::TempQuery q(databaseName);
                    q->sql() = consultas::classificacaoPesagem();
                    q->paramByName(param::IdEspecieGado).setDouble(pedido.especie);
                    q->paramByName(param::Peso).setDouble(pesoParaClasse(pedido.pesoClasse));
                    q->paramByName(param::CodigoEmpresa).setDouble(pedido.empresa);
                    q->open();
                    if (q->isEmpty())
                        throw ClassificacaoAusente();
                    classe = q->fieldByName(campo::IdClassificacaoPesagem).value();
                }

                insere.setDouble(paramInsere::IdClassificacaoPesagem, classe.toDouble());
                insere.setDouble(paramInsere::Carcaca1, ++n);
                insere.setDouble(paramInsere::Carcaca2, ++n);
                // The key is the sequence's next value, taken by the insert itself.
                try {
                    insere.open();
                } catch (const db::DbError &e) {
                    if (e.sqlState() == QLatin1String("42P01")) // the sequence is missing
                        throw db::DbError(QStringLiteral("Sequence ") + sequencia::CarcacaPesagem +
                                          QStringLiteral(" não existe!"));
                    relancaSeEmOutroEstado(e); // closed by another workstation meanwhile
                    throw;
                }
                const double id = insere.value(0, campo::IdCarcacaPesagem).toDouble();
                registro.setDouble(paramRegistro::IdCarcacaPesagem, id);
                registroPendente = true;
                if (!comEnderecos) // no check to share a round trip with
                    gravaRegistroPendente();
            }
            gravaRegistroPendente();
            if (andamento && geradas == pedido.quantidade)
                andamento(geradas, pedido.quantidade);
        } catch (...) {
            falha = std::current_exception();
        }
    }
    // Once, whatever ended the loop; the lock is free by now.
    if (aoTerminar)
        aoTerminar();
    if (falha)
        std::rethrow_exception(falha);
    return geradas;
}

Saldo saldoDoLote(double lote, const QString &databaseName)
{
    db::TempQuery q(databaseName);
    q->sql() = consultas::saldoDoLote();
    q->paramByName(param::IdLoteAbate).setDouble(lote);
    q->open();
    if (q->isEmpty())
        return {};
    return {q->fieldByName(campo::Cabecas).asFloat(), q->fieldByName(campo::Pesadas).asFloat()};
}

QString loteEsgotado(double lote, double quantidade, double informarMortos, const QString &databaseName)
{
    if (informarMortos != 0)
        return QString();
    const Saldo s = saldoDoLote(lote, databaseName);
    const double restante = s.cabecas - s.pesadas;
    if (restante >= quantidade)
        return QString();
    return QStringLiteral("Operação não permitida! Quantidade de animais informada(") +
           fmt::floatToStr(quantidade) + QStringLiteral(") ultrapassou a quantidade restante do Lote (") +
           fmt::floatToStr(restante) + QStringLiteral("), (Recebidas = ") + fmt::floatToStr(s.cabecas) +
           QStringLiteral(") - (Pesadas = ") + fmt::floatToStr(s.pesadas) + QStringLiteral(")!");
}

} // namespace pesagem::weighing::geracao
