/*
 * Reads a lot's weighing records and rows and reports what does not agree. verifica first loads
 * the lot and its chain head, then every record as text. It then checks each record's sequence,
 * its link and its recomputed SHA-256 over conteudoDoRegistro, and compares the head with the last
 * record. Finally it checks each row side's stored weight and record key against that side's
 * newest record. Every finding goes into Verificacao::falhas instead of stopping the check, and
 * linhas turns the records and findings into the operator's report.
 */
#include "weighing/record/VerificacaoRegistro.h"

#include "platform/db/DatabaseName.h"
#include "platform/db/Format.h"
#include "platform/db/TempQuery.h"
#include "weighing/lot/ModeloPesagem.h"
#include "weighing/scale/LeituraBalanca.h"

#include <QCryptographicHash>
#include <QHash>

#include <stdexcept>

namespace pesagem::weighing::registro {

namespace {

/// The records of the lot in chain order, each column as its text (as the hash reads it).
const QString kRegistros = QStringLiteral(uR"(
SELECT CAST(A.ID_CAPTURA_PESO AS TEXT) ID_CAPTURA_PESO, CAST(A.ID_LOTE_ABATE AS TEXT) ID_LOTE_ABATE,
       CAST(A.SEQUENCIA AS TEXT) SEQUENCIA, CAST(A.ID_CARCACA_PESAGEM AS TEXT) ID_CARCACA_PESAGEM,
       CAST(A.CARCACA AS TEXT) CARCACA, CAST(A.LADO AS TEXT) LADO, CAST(A.TIPO AS TEXT) TIPO,
       CAST(A.PESO AS TEXT) PESO, CAST(A.UNIDADE AS TEXT) UNIDADE, CAST(A.CASAS AS TEXT) CASAS,
       CAST(A.DIVISAO AS TEXT) DIVISAO, CAST(A.LIQUIDO AS TEXT) LIQUIDO, CAST(A.TARA AS TEXT) TARA,
       ENCODE(A.QUADRO, 'hex') QUADRO, CAST(A.ESTACAO AS TEXT) ESTACAO, CAST(A.LIGACAO AS TEXT) LIGACAO,
       CAST(A.ASSENTAMENTO AS TEXT) ASSENTAMENTO, CAST(A.USUARIO AS TEXT) USUARIO,
       TO_CHAR(A.DATA AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"') DATA_UTC,
       CAST(A.ID_CAPTURA_CORRIGIDA AS TEXT) ID_CAPTURA_CORRIGIDA,
       CAST(A.PESO_SUBSTITUIDO AS TEXT) PESO_SUBSTITUIDO,
       ENCODE(A.HASH_ANTERIOR, 'hex') HASH_ANTERIOR, ENCODE(A.HASH, 'hex') HASH,
       CASE WHEN C.ID_CARCACA_PESAGEM IS NULL THEN 'N' ELSE 'S' END LINHA_EXISTE
  FROM {tabela::CapturaPeso} A
  LEFT JOIN {tabela::CarcacaPesagem} C ON C.ID_CARCACA_PESAGEM = A.ID_CARCACA_PESAGEM
 WHERE A.ID_LOTE_ABATE = :ID_LOTE_ABATE
 ORDER BY A.SEQUENCIA)");

/// The lot, the chain's head, and the lot's rows with their weights as text.
const QString kLote = QStringLiteral(uR"(
SELECT L.ID_LOTE_ABATE, CAST(K.SEQUENCIA AS TEXT) SEQUENCIA, ENCODE(K.HASH, 'hex') HASH
  FROM {tabela::LoteAbate} L
  LEFT JOIN {tabela::CapturaPesoCadeia} K ON K.ID_LOTE_ABATE = L.ID_LOTE_ABATE
 WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE)");

// Lists each row of the lot with both weights as text, their origin and the key of the record each
// side last came with. Only rows still present are listed, so records of deleted rows are never
// compared with a weight.
const QString kLinhas = QStringLiteral(uR"(
SELECT C.ID_CARCACA_PESAGEM, C.CARCACA1, C.CARCACA2, CAST(C.PESO1 AS TEXT) PESO1,
       CAST(C.PESO2 AS TEXT) PESO2, C.ORIGEM_PESO1, C.ORIGEM_PESO2,
       CAST(C.REGISTRO_PESO1 AS TEXT) REGISTRO_PESO1, CAST(C.REGISTRO_PESO2 AS TEXT) REGISTRO_PESO2
  FROM {tabela::CarcacaPesagem} C
 WHERE C.ID_LOTE_ABATE = :ID_LOTE_ABATE
 ORDER BY C.ID_CARCACA_PESAGEM)");

// Stands as the previous hash of the first record and as the head hash of an empty chain; its 64
// characters match the length of a SHA-256 hex digest.
const QString kSemHash = QString(64, u'0');

/// "120.50" and "120.5" are the same weight; "-0" and "0" too. Null stays null.
QString decimalNormal(const QString &texto)
{
    // A null column stays null, so a cleared weight never equals a written one.
    if (texto.isNull())
        return texto;
    QString t = texto.trimmed();
    // Zeros are stripped only after a point, so "100" keeps its zeros, while "120.50" gives
    // "120.5" and "120.00" gives "120." and then "120".
    if (t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.'))
            t.chop(1);
    }
    // "-0.0" also arrives here, because the loop above turns it into "-0".
    if (t == u"-0")
        t = QStringLiteral("0");
    return t;
}

/// A weight for the operator: "120,5 kg", "(vazio)" for null.
QString pesoLegivel(const QString &texto, const QString &unidade = {})
{
    if (texto.isNull())
        return QStringLiteral("(vazio)");
    QString t = texto;
    // The point becomes the operator's comma, so "120.5" with kg reads "120,5 kg".
    t.replace(u'.', u',');
    return unidade.isEmpty() ? t : t + u' ' + unidade;
}

QString texto(const db::Query &q, const char *nome)
{
    const db::Field &f = q.fieldByName(QString::fromLatin1(nome));
    // A null field becomes a null QString, not an empty one. conteudoDoRegistro tells the two
    // apart, so the hash depends on this.
    return f.isNull() ? QString() : f.asString();
}

QString celula(int lado)
{
    return lado == 1 ? QStringLiteral("Peso1") : QStringLiteral("Peso2");
}

QString linhaDoRegistro(const RegistroLido &r)
{
    const bool capturado = r.tipo == u"C";
    QString s =
        QStringLiteral("%1. Pesagem %2, carcaça %3, %4: %5, %6")
            .arg(r.sequencia, r.idCarcacaPesagem, r.carcaca.isNull() ? QStringLiteral("?") : r.carcaca,
                 celula(r.lado.toInt()), pesoLegivel(r.peso, r.unidade),
                 capturado ? QStringLiteral("capturado") : QStringLiteral("digitado"));
    // Only captures show gross or net, and a net one also shows its tare in the record's unit.
    if (capturado)
        s += r.liquido == u"1" ? QStringLiteral(" (líquido, tara %1)").arg(pesoLegivel(r.tara, r.unidade))
                               : QStringLiteral(" (bruto)");
    s += QStringLiteral(" - %1").arg(r.estacao.isNull() ? QStringLiteral("sem estação") : r.estacao);
    s += QStringLiteral(" - %1 - %2").arg(r.usuario, r.dataUtc);
    // A replaced weight is shown when the record corrects another one or names a replaced weight.
    // With only the correction set, it reads "(vazio)".
    if (!r.idCapturaCorrigida.isNull() || !r.pesoSubstituido.isNull())
        s += QStringLiteral(" - substitui %1").arg(pesoLegivel(r.pesoSubstituido, r.unidade));
    // The frame is stored as hex text, so it is turned back into bytes before being made readable.
    if (capturado)
        s += QStringLiteral(" - quadro: %1")
                 .arg(balanca::quadroLegivel(QByteArray::fromHex(r.quadroHex.toLatin1())));
    if (!r.linhaExiste)
        s += QStringLiteral(" (pesagem excluída)");
    return s;
}

} // namespace

QByteArray conteudoDoRegistro(const RegistroLido &r)
{
    // The prefix and field order fix the bytes. Reordering the fields or changing the prefix
    // changes every hash taken here, and every record would then be reported as altered.
    QByteArray c = "captura_peso/1;";
    for (const QString *campo : {&r.idCapturaPeso,
                                 &r.idLoteAbate,
                                 &r.sequencia,
                                 &r.idCarcacaPesagem,
                                 &r.carcaca,
                                 &r.lado,
                                 &r.tipo,
                                 &r.peso,
                                 &r.unidade,
                                 &r.casas,
                                 &r.divisao,
                                 &r.liquido,
                                 &r.tara,
                                 &r.quadroHex,
                                 &r.estacao,
                                 &r.ligacao,
                                 &r.assentamento,
                                 &r.usuario,
                                 &r.dataUtc,
                                 &r.idCapturaCorrigida,
                                 &r.pesoSubstituido,
                                 &r.hashAnteriorHex}) {
        // Null is written "-;" while an empty text is "0:;", so the two never hash alike.
        if (campo->isNull()) {
            c += "-;";
            continue;
        }
        const QByteArray utf8 = campo->toUtf8();
        // The byte-length prefix keeps field boundaries unambiguous even when a text contains ";".
        // For example, peso "120.5" is written "5:120.5;". The record's own hash is left out, and
        // the previous hash closes the content.
        c += QByteArray::number(utf8.size()) + ':' + utf8 + ';';
    }
    return c;
}

Verificacao verifica(double idLote, const QString &databaseName)
{
    const QString base = databaseName.isEmpty() ? db::kDataBase : databaseName;
    Verificacao v;
    v.idLote = idLote;

    db::TempQuery lote(base);
    lote->sql() = comNomes(kLote);
    lote->paramByName(QStringLiteral("ID_LOTE_ABATE")).setDouble(idLote);
    lote->open();
    // A missing lot is an error rather than an empty report. A lot that exists without a chain
    // head carries on with a null head.
    if (lote->isEmpty())
        throw std::runtime_error(
            QStringLiteral("Lote %1 não encontrado.").arg(fmt::floatToStr(idLote)).toStdString());
    // Both are null when the lot has no chain row, because the join is a left join.
    const QString cabecaSequencia = texto(*lote, "SEQUENCIA");
    const QString cabecaHash = texto(*lote, "HASH");

    db::TempQuery q(base);
    q->sql() = comNomes(kRegistros);
    q->paramByName(QStringLiteral("ID_LOTE_ABATE")).setDouble(idLote);
    q->open();
    // Records arrive in SEQUENCIA order, which the chain loop below relies on to spot gaps and
    // repeats.
    for (q->first(); !q->eof(); q->next()) {
        RegistroLido r;
        r.idCapturaPeso = texto(*q, "ID_CAPTURA_PESO");
        r.idLoteAbate = texto(*q, "ID_LOTE_ABATE");
        r.sequencia = texto(*q, "SEQUENCIA");
        r.idCarcacaPesagem = texto(*q, "ID_CARCACA_PESAGEM");
        r.carcaca = texto(*q, "CARCACA");
        r.lado = texto(*q, "LADO");
        r.tipo = texto(*q, "TIPO");
        r.peso = texto(*q, "PESO");
        r.unidade = texto(*q, "UNIDADE");
        r.casas = texto(*q, "CASAS");
        r.divisao = texto(*q, "DIVISAO");
        r.liquido = texto(*q, "LIQUIDO");
        r.tara = texto(*q, "TARA");
        r.quadroHex = texto(*q, "QUADRO");
        r.estacao = texto(*q, "ESTACAO");
        r.ligacao = texto(*q, "LIGACAO");
        r.assentamento = texto(*q, "ASSENTAMENTO");
        r.usuario = texto(*q, "USUARIO");
        r.dataUtc = texto(*q, "DATA_UTC");
        r.idCapturaCorrigida = texto(*q, "ID_CAPTURA_CORRIGIDA");
        r.pesoSubstituido = texto(*q, "PESO_SUBSTITUIDO");
        r.hashAnteriorHex = texto(*q, "HASH_ANTERIOR");
        r.hashHex = texto(*q, "HASH");
        // The report marks the record as a deleted weighing when the join found no row.
        r.linhaExiste = texto(*q, "LINHA_EXISTE") == u"S";
        v.registros.append(r);
    }

    // The chain: 1, 2, 3 ... each record's own hash taken again, each linked to the one before.
    auto elo = [&v](const QString &frase) { v.falhas.append({Falha::Tipo::EloRompido, 0, frase}); };
    QString anterior = kSemHash;
    qint64 esperada = 1;
    for (const RegistroLido &r : std::as_const(v.registros)) {
        const qint64 sequencia = r.sequencia.toLongLong();
        // A wrong sequence reports a gap or a repeat and skips the link check for that record.
        // With 1, 2, 5 the third record reports 3 to 4 missing; with 1, 2, 2 the third reports 2
        // as repeated.
        if (sequencia != esperada)
            elo(sequencia > esperada
                    ? QStringLiteral("Faltam na cadeia os registros de sequência %1 a %2 (removidos).")
                          .arg(esperada)
                          .arg(sequencia - 1)
                    : QStringLiteral("O registro de sequência %1 está repetido.").arg(sequencia));
        else if (r.hashAnteriorHex != anterior)
            elo(QStringLiteral("O registro de sequência %1 não se liga ao anterior (elo rompido).")
                    .arg(sequencia));
        // The hash is taken again for every record, even one already reported, so altered content
        // is found whatever the sequence.
        const QString calculado = QString::fromLatin1(
            QCryptographicHash::hash(conteudoDoRegistro(r), QCryptographicHash::Sha256).toHex());
        if (calculado != r.hashHex)
            elo(QStringLiteral("O registro de sequência %1 foi alterado depois de gravado: seu conteúdo não "
                               "confere com o hash.")
                    .arg(sequencia));
        // The chain resumes from this record rather than from the expected number, so one gap
        // yields one finding: after 5, it expects 6.
        anterior = r.hashHex;
        esperada = sequencia + 1;
    }
    const QString ultimaSequencia =
        v.registros.isEmpty() ? QStringLiteral("0") : v.registros.last().sequencia;
    const QString ultimoHash = v.registros.isEmpty() ? kSemHash : v.registros.last().hashHex;
    // With a head, its sequence and hash must match the last record's, or "0" and the empty-chain
    // hash when there are no records. With no head, any record at all is a finding.
    if (!cabecaSequencia.isNull() && (cabecaSequencia != ultimaSequencia || cabecaHash != ultimoHash))
        elo(QStringLiteral(
                "A cadeia do lote termina no registro de sequência %1, mas o último gravado foi o de "
                "sequência %2 (registros removidos do fim).")
                .arg(ultimaSequencia, cabecaSequencia));
    else if (cabecaSequencia.isNull() && !v.registros.isEmpty())
        elo(QStringLiteral("O lote tem registros de pesagem, mas não o fim da sua cadeia."));

    // Each stored weight against the last record of its side.
    QHash<QString, const RegistroLido *> ultimoDoLado; // "id/lado"
    for (const RegistroLido &r : std::as_const(v.registros)) {
        const QString chave = r.idCarcacaPesagem + u'/' + r.lado;
        const RegistroLido *&u = ultimoDoLado[chave];
        // A side's newest record is the one with the largest key, compared as numbers rather than
        // by chain position.
        if (!u || r.idCapturaPeso.toLongLong() > u->idCapturaPeso.toLongLong())
            u = &r;
    }
    db::TempQuery linhas(base);
    linhas->sql() = comNomes(kLinhas);
    linhas->paramByName(QStringLiteral("ID_LOTE_ABATE")).setDouble(idLote);
    linhas->open();
    for (linhas->first(); !linhas->eof(); linhas->next()) {
        const QString id = linhas->fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).asString();
        for (int lado = 1; lado <= 2; ++lado) {
            const QByteArray sufixo = QByteArray::number(lado);
            const QString peso = texto(*linhas, "PESO" + sufixo);
            const QString origem = texto(*linhas, "ORIGEM_PESO" + sufixo);
            const QString registro = texto(*linhas, "REGISTRO_PESO" + sufixo);
            const QString carcaca = texto(*linhas, "CARCACA" + sufixo);
            const RegistroLido *u = ultimoDoLado.value(id + u'/' + QString::number(lado));
            const QString onde = QStringLiteral("Pesagem %1 (carcaça %2, %3)")
                                     .arg(id, carcaca.isNull() ? QStringLiteral("?") : carcaca, celula(lado));
            // Only the first matching case applies to each side. A side that has no record and
            // holds a typed weight that was never recorded yields no finding.
            QString frase;
            // Weights are compared after normalising, so a stored "120.50" agrees with a recorded
            // "120.5". After that, the row must name its newest record's key.
            if (u && decimalNormal(u->peso) != decimalNormal(peso))
                frase = QStringLiteral("%1: o peso gravado %2 difere do último registro (%3, sequência %4).")
                            .arg(onde, pesoLegivel(peso), pesoLegivel(u->peso, u->unidade), u->sequencia);
            else if (u && registro != u->idCapturaPeso)
                frase =
                    QStringLiteral("%1: o peso gravado não veio com o seu último registro (sequência %2).")
                        .arg(onde, u->sequencia);
            else if (!u && origem == u"C")
                frase =
                    QStringLiteral("%1: o peso %2 consta como capturado, mas não tem registro de pesagem.")
                        .arg(onde, pesoLegivel(peso));
            else if (!u && !registro.isNull())
                frase = QStringLiteral("%1: o registro de pesagem do peso %2 não existe mais.")
                            .arg(onde, pesoLegivel(peso));
            // Row findings carry the row's key, while chain findings carry 0.
            if (!frase.isEmpty())
                v.falhas.append({Falha::Tipo::PesoDiferente,
                                 linhas->fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).asFloat(), frase});
        }
    }
    return v;
}

QStringList Verificacao::linhas() const
{
    QStringList s;
    // The header counts the records in singular or plural: 1 registro, 2 registros.
    s << QStringLiteral("Lote %1: %2 %3 de pesagem.")
             .arg(fmt::floatToStr(idLote))
             .arg(registros.size())
             .arg(registros.size() == 1 ? QStringLiteral("registro") : QStringLiteral("registros"));
    for (const RegistroLido &r : registros)
        s << linhaDoRegistro(r);
    for (const Falha &f : falhas)
        s << f.texto;
    // The verdict closes the report: the chain is intact when there are no findings, otherwise the
    // number of findings is given.
    if (falhas.isEmpty())
        s << QStringLiteral(
            "Verificação concluída: a cadeia está íntegra e cada peso gravado confere com o seu "
            "registro.");
    else
        s << QStringLiteral("Verificação concluída com %1 %2.")
                 .arg(falhas.size())
                 .arg(falhas.size() == 1 ? QStringLiteral("divergência") : QStringLiteral("divergências"));
    return s;
}

} // namespace pesagem::weighing::registro
