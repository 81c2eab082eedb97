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

/// Parameters of the single-product rule (consultaMistura).
namespace paramMistura {
const QString Endereco = QStringLiteral("ENDERECO");
const QString Produto = QStringLiteral("PRODUTO");
} // namespace paramMistura

/// The reads of the check of one or two addresses, in one statement: one row per address, in
/// the order given; each rule's read finds nothing when its row is missing, as a separate read
/// would. A generation run repeats it before every row, so it reads only what the rules need:
/// the address's row whatever its state (and its chamber), the latest block only while the
/// address is blocked, and the occupancy of an active address: the number of rows that ever
/// pointed at it, on either side, which the database keeps beside the rows (a count of them
/// would grow with every run into the address and every year of lots). The single-product rule
/// has a statement of its own (consultaMistura), run only for an address that keeps one
/// product. Parameters ENDERECO_A, ENDERECO_B (null: none) and ESPECIE.
QStringList consultaVerificacao()
{
    return comNomes(uR"(
SELECT P.ID, K.TIPO_CAMARA, CASE WHEN K.ID_CAMARA IS NOT NULL THEN 1 END ACHOU_CAMARA,
       B.MOTIVO, B.ACHOU ACHOU_BLOQUEIO,
       E.ENDERECO, E.TIPO_ENDERECO, E.ALOCADO, E.NUMERO_POSICOES, E.QUANTIDADE_ENDERECADA,
       E.MODO_ARMAZENAGEM, E.PERMITE_MISTURAR_PRODUTOS, E.NUMERO_POSICOES_DISPONIVEL,
       E.ACHOU ACHOU_ENDERECO,
       S.SEQUENCIAL_PRODUTO, S.ID_ESPECIE_GADO, S.DESCRICAO DESCRICAO_ESPECIE, S.ACHOU ACHOU_ESPECIE
  FROM (SELECT A.ID, A.ORDEM, :ESPECIE::numeric ESPECIE
          FROM UNNEST(ARRAY[:ENDERECO_A::numeric, :ENDERECO_B::numeric]) WITH ORDINALITY A (ID, ORDEM)
         WHERE A.ID IS NOT NULL) P
  LEFT JOIN {tabela::EnderecoAlmoxarifado} EK ON EK.ID_ENDERECO_ALMOXARIFADO = P.ID
  LEFT JOIN {tabela::Camara} K ON K.ID_CAMARA = EK.ID_CAMARA
  LEFT JOIN {tabela::OcupacaoEnderecoCarcaca} O ON O.ID_ENDERECO_ALMOXARIFADO = P.ID
  LEFT JOIN LATERAL (SELECT MB.DESCRICAO MOTIVO, 1 ACHOU
                       FROM {tabela::HistoricoBloqueioEndereco} H
                       JOIN {tabela::MotivoBloqueioEndereco} MB
                         ON MB.ID_MOTIVO_BLOQUEIO_ENDERECO = H.ID_MOTIVO_BLOQUEIO_ENDERECO
                      WHERE EK.SITUACAO = 'B' AND H.ID_ENDERECO_ALMOXARIFADO = P.ID AND H.TIPO = 'B'
                      ORDER BY H.DATA DESC
                      LIMIT 1) B ON TRUE
  LEFT JOIN LATERAL (SELECT CONCAT('(', EK.DESCRICAO, ')')::VARCHAR ENDERECO, EK.TIPO_ENDERECO,
                            EK.ALOCADO, EK.NUMERO_POSICOES, N.QUANTIDADE QUANTIDADE_ENDERECADA,
                            COALESCE(EK.MODO_ARMAZENAGEM, 'C') MODO_ARMAZENAGEM,
                            COALESCE(EK.PERMITE_MISTURAR_PRODUTOS, 1) PERMITE_MISTURAR_PRODUTOS,
                            EK.NUMERO_POSICOES - N.QUANTIDADE NUMERO_POSICOES_DISPONIVEL, 1 ACHOU
                       FROM (SELECT COALESCE(O.QUANTIDADE, 0) QUANTIDADE) N
                      WHERE EK.ATIVO = 1) E ON TRUE
  LEFT JOIN LATERAL (SELECT COALESCE(PR.SEQUENCIAL_PRODUTO, 0) SEQUENCIAL_PRODUTO, G.ID_ESPECIE_GADO,
                            G.DESCRICAO, 1 ACHOU
                       FROM {tabela::EspecieGado} G
                       LEFT JOIN {tabela::Produto} PR ON PR.SEQUENCIAL_PRODUTO = G.SEQUENCIAL_PRODUTO
                      WHERE G.ID_ESPECIE_GADO = P.ESPECIE) S ON TRUE
 ORDER BY P.ORDEM
)");
}

/// The single-product rule of address ENDERECO: a product other than PRODUTO (the species'
/// product, 0 when it has none) among the carcasses still stored there, with the number of the
/// address's rows that have a slaughter record (for the whole address). At most one row.
QStringList consultaMistura()
{
    return comNomes(uR"(
SELECT PR.CODIGO_PRODUTO, PR.DESCRICAO,
       (SELECT COUNT(*) FROM {tabela::CarcacaPesagem} C
          JOIN {tabela::RegistroAbate} R ON R.ID_CARCACA_PESAGEM = C.ID_CARCACA_PESAGEM
         WHERE (C.ID_ENDERECO_ALMOXARIFADO = :ENDERECO OR C.ID_ENDERECO_ALMOXARIFADO_B = :ENDERECO))
       QUANTIDADE_ENDERECADA
  FROM {tabela::CarcacaPesagem} C
  JOIN {tabela::EspecieGado} G ON G.ID_ESPECIE_GADO = C.ID_ESPECIE_GADO
  JOIN {tabela::Produto} PR ON PR.SEQUENCIAL_PRODUTO = G.SEQUENCIAL_PRODUTO
 WHERE (C.ID_ENDERECO_ALMOXARIFADO = :ENDERECO OR C.ID_ENDERECO_ALMOXARIFADO_B = :ENDERECO)
   AND C.DATA_BAIXA IS NULL
   AND PR.SEQUENCIAL_PRODUTO <> :PRODUTO
 GROUP BY PR.SEQUENCIAL_PRODUTO, PR.CODIGO_PRODUTO, PR.DESCRICAO
 LIMIT 1
)");
}

/// The eligible addresses of a company on a slaughter day, as text for the lookup dialog:
/// %1 is the company's number and %2 the slaughter date as a quoted literal. The date's slaughter
/// records are counted per chamber (by their side-A address) once for the list, not once for
/// each of its addresses.
QString listaElegiveisModelo()
{
    return textoComNomes(uR"(
SELECT E.ID_ENDERECO_ALMOXARIFADO "Código", E.DESCRICAO "Descrição"
  FROM {tabela::EnderecoAlmoxarifado} E
  JOIN {tabela::Almoxarifado} A ON A.CODIGO_ALMOXARIFADO = E.CODIGO_ALMOXARIFADO
  JOIN {tabela::Camara} K ON K.ID_CAMARA = E.ID_CAMARA
  LEFT JOIN (SELECT ER.ID_CAMARA, COUNT(*) QUANTIDADE FROM {tabela::RegistroAbate} R
               JOIN {tabela::EnderecoAlmoxarifado} ER ON ER.ID_ENDERECO_ALMOXARIFADO = R.ID_ENDERECO_ALMOXARIFADO
              WHERE R.DATA_ABATE = %2
              GROUP BY ER.ID_CAMARA) OC ON OC.ID_CAMARA = K.ID_CAMARA
 WHERE A.CODIGO_EMPRESA = %1
   AND K.TIPO_CAMARA IN ('C', 'S')
   AND K.CAPACIDADE > COALESCE(OC.QUANTIDADE, 0)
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
    : m_consulta(std::make_unique<db::PreparedStatement>(databaseName, consultaVerificacao())),
      m_mistura(std::make_unique<db::PreparedStatement>(databaseName, consultaMistura()))
{
}

Validador::~Validador() = default;

bool Validador::valida(double idEndereco, double idEspecie)
{
    return validaBandas(idEndereco, 0, idEspecie);
}

void Validador::vincula(double enderecoA, double enderecoB, double idEspecie)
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
}

bool Validador::validaBandas(double enderecoA, double enderecoB, double idEspecie)
{
    vincula(enderecoA, enderecoB, idEspecie);
    m_consulta->open();
    return verificaLidas();
}

bool Validador::validaBandasApos(db::PreparedStatement &antes, const std::function<void()> &aposAntes,
                                 double enderecoA, double enderecoB, double idEspecie)
{
    vincula(enderecoA, enderecoB, idEspecie);
    db::PreparedStatement::execThenOpen(antes, *m_consulta, aposAntes);
    return verificaLidas();
}

bool Validador::verificaLidas()
{
    for (int linha = 0; linha < m_consulta->rowCount(); ++linha)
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
    if (numero(v("PERMITE_MISTURAR_PRODUTOS")) != 0)
        return;
    db::PreparedStatement &m = *m_mistura;
    m.setDouble(paramMistura::Endereco, numero(v("ID")));
    m.setDouble(paramMistura::Produto, numero(v("SEQUENCIAL_PRODUTO")));
    if (m.open())
        throw RecusaEndereco(
            QStringLiteral("Já existem ") + texto(m.value(0, QStringLiteral("QUANTIDADE_ENDERECADA"))) +
            QStringLiteral(" Peças do Produto ") + texto(m.value(0, QStringLiteral("CODIGO_PRODUTO"))) +
            QStringLiteral(" - ") + m.value(0, QStringLiteral("DESCRICAO")).toString() +
            QStringLiteral("  endereçadas neste endereço, e não é permitido misturar Produtos! Por "
                           "favor, verifique!"));
}

} // namespace pesagem::weighing::endereco
