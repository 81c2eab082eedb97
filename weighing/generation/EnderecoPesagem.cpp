#include "weighing/generation/EnderecoPesagem.h"

#include "platform/db/Format.h"
#include "platform/db/PreparedStatement.h"
#include "platform/db/TempQuery.h"
#include "weighing/lot/ModeloPesagem.h"

#include <cmath>

namespace pesagem::weighing::endereco {

namespace {

/// A count or code as the operator reads it: numbers in their shortest form, texts as stored.
QString texto(const QVariant &valor)
{
    if (!valor.isValid())
        return QString();
    if (valor.typeId() == QMetaType::Double || valor.typeId() == QMetaType::Int ||
        valor.typeId() == QMetaType::LongLong)
        return fmt::floatToStr(valor.toDouble());
    return valor.toString();
}

double numero(const QVariant &valor)
{
    return valor.isValid() ? valor.toDouble() : 0;
}

/// Parameters of the address check (consultaVerificacao).
namespace param {
const QString EnderecoA = QStringLiteral("ENDERECO_A");
const QString EnderecoB = QStringLiteral("ENDERECO_B");
const QString Especie = QStringLiteral("ESPECIE");
} // namespace param

/// Every read of the check of one or two addresses, in one statement: one row per address, in
/// the order given; each rule's read is a lateral part that finds nothing when its row is
/// missing, as a separate read would. The chamber is the address's whatever its state; the
/// block is the latest one, only while the address is blocked; the occupancy counts every row
/// pointing at the address, on either side; the mixture is another product among the carcasses
/// still stored, where the address holds one product. Parameters ENDERECO_A, ENDERECO_B (null:
/// none) and ESPECIE.
QStringList consultaVerificacao()
{
    return comNomes(uR"(
SELECT K.TIPO_CAMARA, K.ACHOU ACHOU_CAMARA,
       B.MOTIVO, B.ACHOU ACHOU_BLOQUEIO,
       E.ENDERECO, E.TIPO_ENDERECO, E.ALOCADO, E.NUMERO_POSICOES, E.QUANTIDADE_ENDERECADA,
       E.MODO_ARMAZENAGEM, E.PERMITE_MISTURAR_PRODUTOS, E.NUMERO_POSICOES_DISPONIVEL,
       E.ACHOU ACHOU_ENDERECO,
       S.SEQUENCIAL_PRODUTO, S.ID_ESPECIE_GADO, S.DESCRICAO DESCRICAO_ESPECIE, S.ACHOU ACHOU_ESPECIE,
       M.QUANTIDADE_ENDERECADA QUANTIDADE_MISTURA, M.CODIGO_PRODUTO, M.DESCRICAO DESCRICAO_PRODUTO,
       M.ACHOU ACHOU_MISTURA
  FROM (SELECT A.ID, A.ORDEM, :ESPECIE::numeric ESPECIE
          FROM UNNEST(ARRAY[:ENDERECO_A::numeric, :ENDERECO_B::numeric]) WITH ORDINALITY A (ID, ORDEM)
         WHERE A.ID IS NOT NULL) P
  LEFT JOIN LATERAL (SELECT K.TIPO_CAMARA, 1 ACHOU
                       FROM {tabela::EnderecoAlmoxarifado} EK
                       JOIN {tabela::Camara} K ON K.ID_CAMARA = EK.ID_CAMARA
                      WHERE EK.ID_ENDERECO_ALMOXARIFADO = P.ID
                      LIMIT 1) K ON TRUE
  LEFT JOIN LATERAL (SELECT MB.DESCRICAO MOTIVO, 1 ACHOU
                       FROM {tabela::HistoricoBloqueioEndereco} H
                       JOIN {tabela::MotivoBloqueioEndereco} MB ON MB.ID_MOTIVO_BLOQUEIO_ENDERECO = H.ID_MOTIVO_BLOQUEIO_ENDERECO
                       JOIN {tabela::EnderecoAlmoxarifado} EB ON EB.ID_ENDERECO_ALMOXARIFADO = H.ID_ENDERECO_ALMOXARIFADO AND EB.SITUACAO = 'B'
                      WHERE H.ID_ENDERECO_ALMOXARIFADO = P.ID AND H.TIPO = 'B'
                      ORDER BY H.DATA DESC
                      LIMIT 1) B ON TRUE
  LEFT JOIN LATERAL (SELECT CONCAT('(', E.DESCRICAO, ')')::VARCHAR ENDERECO, E.TIPO_ENDERECO,
                            E.ALOCADO, E.NUMERO_POSICOES, N.QUANTIDADE QUANTIDADE_ENDERECADA,
                            COALESCE(E.MODO_ARMAZENAGEM, 'C') MODO_ARMAZENAGEM,
                            COALESCE(E.PERMITE_MISTURAR_PRODUTOS, 1) PERMITE_MISTURAR_PRODUTOS,
                            E.NUMERO_POSICOES - N.QUANTIDADE NUMERO_POSICOES_DISPONIVEL, 1 ACHOU
                       FROM {tabela::EnderecoAlmoxarifado} E
                      CROSS JOIN LATERAL (SELECT COUNT(*) QUANTIDADE FROM {tabela::CarcacaPesagem} C
                                           WHERE (C.ID_ENDERECO_ALMOXARIFADO = P.ID OR C.ID_ENDERECO_ALMOXARIFADO_B = P.ID)) N
                      WHERE E.ID_ENDERECO_ALMOXARIFADO = P.ID AND E.ATIVO = 1) E ON TRUE
  LEFT JOIN LATERAL (SELECT COALESCE(PR.SEQUENCIAL_PRODUTO, 0) SEQUENCIAL_PRODUTO, G.ID_ESPECIE_GADO,
                            G.DESCRICAO, 1 ACHOU
                       FROM {tabela::EspecieGado} G
                       LEFT JOIN {tabela::Produto} PR ON PR.SEQUENCIAL_PRODUTO = G.SEQUENCIAL_PRODUTO
                      WHERE G.ID_ESPECIE_GADO = P.ESPECIE) S ON TRUE
  LEFT JOIN LATERAL (SELECT PR.CODIGO_PRODUTO, PR.DESCRICAO, 1 ACHOU,
                            (SELECT COUNT(*) FROM {tabela::CarcacaPesagem} C
                               JOIN {tabela::RegistroAbate} R ON R.ID_CARCACA_PESAGEM = C.ID_CARCACA_PESAGEM
                              WHERE (C.ID_ENDERECO_ALMOXARIFADO = P.ID OR C.ID_ENDERECO_ALMOXARIFADO_B = P.ID)) QUANTIDADE_ENDERECADA
                       FROM {tabela::CarcacaPesagem} C
                       JOIN {tabela::EspecieGado} G ON G.ID_ESPECIE_GADO = C.ID_ESPECIE_GADO
                       JOIN {tabela::Produto} PR ON PR.SEQUENCIAL_PRODUTO = G.SEQUENCIAL_PRODUTO
                      WHERE E.PERMITE_MISTURAR_PRODUTOS = 0
                        AND (C.ID_ENDERECO_ALMOXARIFADO = P.ID OR C.ID_ENDERECO_ALMOXARIFADO_B = P.ID) AND C.DATA_BAIXA IS NULL
                        AND PR.SEQUENCIAL_PRODUTO <> COALESCE(S.SEQUENCIAL_PRODUTO, 0)
                      GROUP BY PR.SEQUENCIAL_PRODUTO, PR.CODIGO_PRODUTO, PR.DESCRICAO
                      LIMIT 1) M ON TRUE
 ORDER BY P.ORDEM
)");
}

/// The eligible addresses of a company on a slaughter day, as text for the lookup dialog:
/// %1 is the company's number and %2 the slaughter date as a quoted literal.
QString listaElegiveisModelo()
{
    return textoComNomes(uR"(
SELECT E.ID_ENDERECO_ALMOXARIFADO "Código", E.DESCRICAO "Descrição"
  FROM {tabela::EnderecoAlmoxarifado} E
  JOIN {tabela::Almoxarifado} A ON A.CODIGO_ALMOXARIFADO = E.CODIGO_ALMOXARIFADO
  JOIN {tabela::Camara} K ON K.ID_CAMARA = E.ID_CAMARA
 WHERE A.CODIGO_EMPRESA = %1
   AND K.TIPO_CAMARA IN ('C', 'S')
   AND K.CAPACIDADE > (SELECT COUNT(*) FROM {tabela::RegistroAbate} R
                         JOIN {tabela::EnderecoAlmoxarifado} ER ON ER.ID_ENDERECO_ALMOXARIFADO = R.ID_ENDERECO_ALMOXARIFADO
                        WHERE R.DATA_ABATE = %2 AND ER.ID_CAMARA = K.ID_CAMARA)
   AND (EXISTS (SELECT 1 FROM {tabela::HistoricoAberturaCamara} H
                 WHERE H.ID_CAMARA = K.ID_CAMARA AND H.LIBERADA = 1
                   AND H.DATA_ABATE = (SELECT MAX(H2.DATA_ABATE) FROM {tabela::HistoricoAberturaCamara} H2
                                        WHERE H2.ID_CAMARA = K.ID_CAMARA AND H2.DATA_ABATE <> %2))
        OR NOT EXISTS (SELECT 1 FROM {tabela::HistoricoAberturaCamara} H3
                        WHERE H3.ID_CAMARA = K.ID_CAMARA AND H3.DATA_ABATE <> %2))
   AND E.ATIVO = 1 AND K.ATIVO = 1
 ORDER BY K.SEQUENCIA_ARMAZENAGEM
)");
}

/// The parameter of the eligibility check of one address (validaEndereco).
const QString kParamEndereco = QStringLiteral("pEndereco");

} // namespace

QString literalTexto(const QString &texto)
{
    QString t = texto;
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

QStringList listaElegiveis(const QString &dataAbate, double empresa)
{
    // The date is the weighing window's own formatted date and the company a number of its
    // company list; the date is quoted all the same, apostrophes doubled. Both are put in by one
    // pass of arg, so neither is read for the other's mark.
    const QString c = QString::number(qint64(empresa));
    return listaElegiveisModelo().arg(c, literalTexto(dataAbate)).split(u'\n');
}

RespostaEndereco validaEndereco(double lote, const QDate &dataAbate, double empresa, bool pValida,
                                double pEndereco, const QString &databaseName)
{
    if (lote <= 0)
        return {QString(), QStringLiteral("É necessário informar o Lote!")};
    if (!dataAbate.isValid())
        return {QString(), QStringLiteral("É necessário informar a Data de Abate!")};
    const QStringList lista = listaElegiveis(fmt::dateToStr(dataAbate), empresa);
    if (!pValida)
        return {lista.join(u'\n'), QString()};
    db::TempQuery q(databaseName);
    q->sql() << QStringLiteral("SELECT tmp.\"Descrição\" FROM (") << lista << QStringLiteral(") tmp")
             << QStringLiteral(" WHERE tmp.\"Código\" = :") + kParamEndereco;
    q->paramByName(kParamEndereco).setDouble(pEndereco);
    q->open();
    if (q->isEmpty())
        return {};
    return {q->field(0).asString(), QString()};
}

Validador::Validador(const QString &databaseName)
    : m_consulta(std::make_unique<db::PreparedStatement>(databaseName, consultaVerificacao()))
{
}

Validador::~Validador() = default;

bool Validador::valida(double idEndereco, double idEspecie)
{
    return validaBandas(idEndereco, 0, idEspecie);
}

bool Validador::validaBandas(double enderecoA, double enderecoB, double idEspecie)
{
    db::PreparedStatement &q = *m_consulta;
    if (enderecoA > 0)
        q.setDouble(param::EnderecoA, enderecoA);
    else
        q.setNull(param::EnderecoA);
    if (enderecoB > 0)
        q.setDouble(param::EnderecoB, enderecoB);
    else
        q.setNull(param::EnderecoB);
    q.setDouble(param::Especie, idEspecie);
    q.open();
    for (int linha = 0; linha < q.rowCount(); ++linha)
        verifica(linha);
    return true;
}

void Validador::verifica(int linha)
{
    db::PreparedStatement &q = *m_consulta;
    auto v = [&q, linha](const char *coluna) { return q.value(linha, QString::fromLatin1(coluna)); };
    auto achou = [&v](const char *coluna) { return v(coluna).isValid(); };

    // 1. Carcasses go only into carcass and sequestration chambers.
    if (achou("ACHOU_CAMARA")) {
        const QString tipo = v("TIPO_CAMARA").toString();
        if (tipo != QLatin1String("C") && tipo != QLatin1String("S"))
            throw RecusaEndereco(
                QStringLiteral("O Endereçamento só pode ser Tipo de Câmara \"Carcaça\" ou \"Carcaça "
                               "Sequestro\"! Por favor, verifique!"));
    }
    // 2. A blocked address names the reason of its latest block.
    if (achou("ACHOU_BLOQUEIO"))
        throw RecusaEndereco(
            QStringLiteral("Endereço não pode ser utilizado porque ele está bloqueado pelo Motivo: ") + u'"' +
            v("MOTIVO").toString() + u'"' + QStringLiteral(" !"));
    // 3. The address itself.
    if (!achou("ACHOU_ENDERECO"))
        throw RecusaEndereco(
            QStringLiteral("Operação não permitida! Endereço não encontrado ou não disponível!"));
    if (v("MODO_ARMAZENAGEM").toString() != QLatin1String("C"))
        throw RecusaEndereco(
            QStringLiteral("Não é permitido endereçar Peças em Endereços configurados para Armazenar "
                           "Pallets! Por favor, verifique!"));
    const QString endereco = v("ENDERECO").toString();
    const QString tipoEndereco = v("TIPO_ENDERECO").toString();
    if (tipoEndereco == QLatin1String("U") && numero(v("QUANTIDADE_ENDERECADA")) >= 1)
        throw RecusaEndereco(QStringLiteral("Operação não permitida! O Endereço ") + endereco +
                             QStringLiteral(" é do tipo Único e já existe uma Carcaça endereçada!"));
    if (numero(v("ALOCADO")) == 1 && tipoEndereco == QLatin1String("U"))
        throw RecusaEndereco(QStringLiteral("Operação não permitida! Endereço informado já alocado!"));
    if (tipoEndereco == QLatin1String("C") && std::llround(numero(v("NUMERO_POSICOES_DISPONIVEL"))) < 1)
        throw RecusaEndereco(QStringLiteral("Operação não permitida! O Endereço ") + endereco +
                             QStringLiteral(" é do tipo Coletivo com Capacidade para ") +
                             texto(v("NUMERO_POSICOES")) + QStringLiteral(" Peças, e já existem ") +
                             texto(v("QUANTIDADE_ENDERECADA")) + QStringLiteral(" Peças endereçadas!"));
    // 4. The species must name the product its carcasses become.
    if (achou("ACHOU_ESPECIE") && numero(v("SEQUENCIAL_PRODUTO")) == 0)
        throw RecusaEndereco(QStringLiteral("Produto não parametrizado na Espécie de Gado ") +
                             texto(v("ID_ESPECIE_GADO")) + QStringLiteral(" - ") +
                             v("DESCRICAO_ESPECIE").toString() + QStringLiteral("! Por favor, verifique!"));
    // 5. An address of one product takes no carcass of another.
    if (achou("ACHOU_MISTURA"))
        throw RecusaEndereco(
            QStringLiteral("Já existem ") + texto(v("QUANTIDADE_MISTURA")) +
            QStringLiteral(" Peças do Produto ") + texto(v("CODIGO_PRODUTO")) + QStringLiteral(" - ") +
            v("DESCRICAO_PRODUTO").toString() +
            QStringLiteral("  endereçadas neste endereço, e não é permitido misturar Produtos! Por "
                           "favor, verifique!"));
}

} // namespace pesagem::weighing::endereco
