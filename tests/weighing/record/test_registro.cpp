// The weighing record on the demonstration data: what a save records (GravacaoPesos, a table),
// the records written by the database's routine with the login, the clock and the chain, the
// origin of each stored weight, what the operator's login may not do to the records, and the
// check of `pesagem verify`: clean after captures and corrections, and naming each row changed
// behind the record's back and each record removed or altered by a superuser.
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "weighing/record/GravacaoPesos.h"
#include "weighing/record/RegistroPeso.h"
#include "weighing/record/VerificacaoRegistro.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace pesagem;
using namespace pesagem::weighing::registro;

namespace {

// The helper builds a stable reading in kg. Two decimal places give a division of 0.01; any other
// number of places gives 0. bruto keeps the frame bytes the reading came from.
balanca::Leitura leitura(double peso, int casas, const QByteArray &quadro, bool liquido = false,
                         double tara = 0)
{
    balanca::Leitura l;
    l.peso = peso;
    l.unidade = QStringLiteral("kg");
    l.estavel = true;
    l.casas = casas;
    l.divisao = casas == 2 ? 0.01 : 0;
    l.liquido = liquido;
    l.tara = tara;
    l.bruto = quadro;
    return l;
}

// The scale station has a connection and the other station has an empty one. In the cases below, a
// weight typed at the scale station is recorded even on sides never recorded, but one typed
// elsewhere only over a side already recorded.
const Estacao kBalanca{QStringLiteral("BALANCA1"), QStringLiteral("tcp:127.0.0.1:4001")};
const Estacao kSemBalanca{QStringLiteral("ESCRITORIO"), QString()};

// Each record is written as side, C or D, and "/old weight" when it replaces one, with records
// separated by spaces. For example, a capture on side 1 over 98.2 gives "1C/98.2", and no records
// give "".
QString tipos(const QList<Registro> &rs)
{
    QString s;
    for (const Registro &r : rs)
        s += QStringLiteral("%1%2%3 ")
                 .arg(r.lado)
                 .arg(r.tipo == Tipo::Capturado ? QStringLiteral("C") : QStringLiteral("D"))
                 .arg(r.pesoSubstituido ? QStringLiteral("/%1").arg(*r.pesoSubstituido) : QString());
    return s.trimmed();
}

TEST(GravacaoPesosTest, ASaveRecordsEachChangedWeightAsItCame)
{
    struct Caso {
        const char *caso;
        QVariant antes1, depois1, antes2, depois2;
        bool registrado2;
        Estacao estacao;
        bool capturou1; // a capture of 120.5 waits for side 1
        const char *esperado;
    };
    // A null QVariant stands for an empty cell, which is not the same as 0.0. Clearing the
    // recorded 117 to null still yields "2D/117".
    const QVariant nulo;
    // Traced: in the third case the waiting capture is 120.5 but 121.0 is saved, so side 1 is
    // recorded as typed. Its before value is 0.0, so no replaced weight is shown and the result is
    // "1D". In the last case nothing changed, so the waiting capture yields nothing.
    const Caso casos[] = {
        {"captured into an empty cell", 0.0, 120.5, 0.0, 0.0, false, kBalanca, true, "1C"},
        {"captured over a saved weight", 98.2, 120.5, 0.0, 0.0, false, kBalanca, true, "1C/98.2"},
        {"the capture then typed over before the save", 0.0, 121.0, 0.0, 0.0, false, kBalanca, true, "1D"},
        {"typed at a scale station", 0.0, 118.0, nulo, 117.25, false, kBalanca, false, "1D 2D"},
        {"typed elsewhere on sides never recorded", 0.0, 118.0, 0.0, 117.0, false, kSemBalanca, false, ""},
        {"typed elsewhere over a recorded side", 0.0, 0.0, 117.0, 119.0, true, kSemBalanca, false, "2D/117"},
        {"a recorded weight cleared", 0.0, 0.0, 117.0, nulo, true, kSemBalanca, false, "2D/117"},
        {"nothing changed", 98.2, 98.2, 0.0, 0.0, true, kBalanca, true, ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.caso);
        GravacaoPesos g;
        if (c.capturou1)
            g.capturou(3, 1, leitura(120.5, 2, "ST,GS,+0120.50kg"), 7);
        // This capture is for row 4. A line for row 3 must not pick it up, even on the same side.
        g.capturou(4, 1, leitura(99, 0, "ST,GS,+0099kg"), 8); // another row's: never this one's
        LinhaGravada linha;
        linha.idCarcacaPesagem = 3;
        linha.antes[0] = c.antes1;
        linha.depois[0] = c.depois1;
        linha.antes[1] = c.antes2;
        linha.depois[1] = c.depois2;
        linha.registrado[1] = c.registrado2;
        EXPECT_EQ(tipos(g.registros(linha, c.estacao)), QString::fromLatin1(c.esperado));
    }

    // A row cancelled drops its captures, and only its own.
    GravacaoPesos g;
    // There are three captures: two of row 3 and one of row 4.
    g.capturou(3, 1, leitura(120.5, 2, "a"), 1);
    g.capturou(3, 2, leitura(118, 2, "b"), 2);
    g.capturou(4, 1, leitura(99, 2, "c"), 3);
    // descarta(3) removes both of row 3's captures and returns how many it removed.
    EXPECT_EQ(g.descarta(3), 2);
    // descartaOutras(5) removes every capture not of row 5. That leaves row 4's single one to
    // remove, after which nothing remains.
    EXPECT_EQ(g.descartaOutras(5), 1);
    EXPECT_TRUE(g.vazia());
}

// The test gets a fresh module database, reached through m_db.
class RegistroTest : public test::FreshModuleDatabaseTest {
protected:
    RegistroTest() : FreshModuleDatabaseTest(QStringLiteral("registro_host")) {}

    /// Saves weight `lado` of row `id` as the window does: the records, then the row, in one
    /// transaction.
    void grava(double id, int lado, double peso, const QList<Registro> &registros)
    {
        // The records and the update share one transaction. The test of weight origins shows that
        // a capture counts only when it is recorded in the same transaction as the update that
        // stores its weight.
        db::Transaction t(db::kDataBase);
        for (const Registro &r : registros)
            registra(r);
        // The weight goes into peso1 or peso2 as chosen by the side.
        test::exec(m_db->db(), QStringLiteral("update novra_pec.carcaca_pesagem set peso%1 = %2 "
                                              "where id_carcaca_pesagem = %3")
                                   .arg(lado)
                                   .arg(peso)
                                   .arg(id));
        t.commit();
    }
    // The result has two characters, the origin of Peso1 then of Peso2, with '-' for null. For
    // example, "DC" means Peso1 typed and Peso2 captured.
    QString origem(int id) const
    {
        return test::scalar(m_db->db(),
                            QStringLiteral("select coalesce(origem_peso1, '-') || coalesce(origem_peso2, "
                                           "'-') from novra_pec.carcaca_pesagem where "
                                           "id_carcaca_pesagem = %1")
                                .arg(id))
            .toString();
    }
    // The failures are reduced to their texts so they can be matched and printed.
    static QStringList falhas(const Verificacao &v)
    {
        QStringList s;
        for (const Falha &f : v.falhas)
            s << f.texto;
        return s;
    }
    /// Two captures of row 3 and a typed correction of its Peso1, as a scale station saves them.
    void pesaLinha3()
    {
        grava(3, 1, 120.5,
              {captura(3, 1, leitura(120.5, 2, "ST,GS,+0120.50kg"), kBalanca.nome, kBalanca.ligacao, 11,
                       98.2)});
        grava(
            3, 2, 118.25,
            {captura(3, 2, leitura(118.25, 2, "ST,GS,+0118.25kg"), kBalanca.nome, kBalanca.ligacao, 12, 96)});
        grava(3, 1, 121, {digitado(3, 1, 121.0, kBalanca.nome, kBalanca.ligacao, 120.5)});
    }
};

TEST_F(RegistroTest, CapturesAndACorrectionAreRecordedInAChainThatVerifiesClean)
{
    pesaLinha3();
    // The typed 121 replaced the capture of side 1, so the stored origin of Peso1 moves from C to
    // D.
    EXPECT_EQ(origem(3), QStringLiteral("DC")) << "Peso1 typed over the capture, Peso2 captured";
    // The columns are read by position below. Column 13 is the comparison of the record's date
    // with the server clock, not the date itself.
    QSqlQuery r = test::exec(
        m_db->db(),
        QStringLiteral("select sequencia, lado, tipo, peso::text, casas, divisao, quadro, usuario, "
                       "estacao, ligacao, assentamento, peso_substituido, id_captura_corrigida, "
                       "data <= clock_timestamp(), carcaca from novra_pec.captura_peso order by "
                       "sequencia"));
    ASSERT_TRUE(r.next());
    // The reading had two places, so the record keeps "120.50" as text rather than a rounded
    // number.
    EXPECT_EQ(r.value(3).toString(), QStringLiteral("120.50")) << "as the indicator wrote it";
    EXPECT_EQ(r.value(4).toInt(), 2);
    EXPECT_EQ(r.value(6).toByteArray(), QByteArray("ST,GS,+0120.50kg"));
    EXPECT_FALSE(r.value(7).toString().isEmpty());
    EXPECT_EQ(r.value(9).toString(), kBalanca.ligacao);
    EXPECT_EQ(r.value(10).toInt(), 11);
    EXPECT_EQ(r.value(11).toDouble(), 98.2);
    EXPECT_TRUE(r.value(12).isNull());
    EXPECT_TRUE(r.value(13).toBool());
    EXPECT_EQ(r.value(14).toInt(), 5) << "the carcass number of side A";
    ASSERT_TRUE(r.next());
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(2).toString(), QStringLiteral("D"));
    EXPECT_TRUE(r.value(6).isNull()) << "a typed weight has no frame";
    EXPECT_EQ(r.value(12).toInt(), 1) << "it corrects the capture of its side";

    // Verifying lot 1 gives one header line, one line per record and a closing verdict. Weights
    // are shown with a decimal comma.
    const Verificacao v = verifica(1);
    EXPECT_EQ(v.registros.size(), 3);
    EXPECT_TRUE(v.falhas.isEmpty()) << falhas(v).join(u'\n').toStdString();
    const QStringList linhas = v.linhas();
    EXPECT_EQ(linhas.first(), QStringLiteral("Lote 1: 3 registros de pesagem."));
    EXPECT_TRUE(
        linhas.value(1).startsWith(QStringLiteral("1. Pesagem 3, carcaça 5, Peso1: 120,50 kg, capturado "
                                                  "(bruto) - BALANCA1 - ")))
        << linhas.value(1).toStdString();
    EXPECT_TRUE(linhas.value(1).endsWith(QStringLiteral(" - substitui 98,2 kg - quadro: ST,GS,+0120.50kg")))
        << linhas.value(1).toStdString();
    EXPECT_EQ(linhas.last(),
              QStringLiteral("Verificação concluída: a cadeia está íntegra e cada peso gravado confere "
                             "com o seu registro."));
    // Another lot has a chain of its own.
    EXPECT_TRUE(verifica(2).registros.isEmpty());
}

// For each record, the check's own content must be byte for byte what the database function
// builds. Otherwise the hash would not match even on untouched records.
TEST_F(RegistroTest, TheHashIsTakenOverTheSameBytesByTheDatabaseAndByTheCheck)
{
    // Texts that a separator would confuse, accents, a net weight with its tare, a cleared weight.
    grava(3, 1, 120.505,
          {captura(3, 1, leitura(120.505, 3, QByteArray("\x02\x31;2:|\xE9\r", 8), true, 3.5),
                   QStringLiteral("ESTAÇÃO;1:x|"), QStringLiteral("tcp:h:1"), 1, std::nullopt)});
    {
        db::Transaction t(db::kDataBase);
        // This typed record has no weight, station or connection and replaces 96. Clearing peso2
        // in the same transaction makes it the record of that clearing.
        registra(digitado(3, 2, std::nullopt, QString(), QString(), 96));
        test::exec(m_db->db(), QStringLiteral("update novra_pec.carcaca_pesagem set peso2 = null where "
                                              "id_carcaca_pesagem = 3"));
        t.commit();
    }
    // The frame was given with an explicit length so all its bytes are taken; both records must
    // still verify clean.
    const Verificacao v = verifica(1);
    ASSERT_EQ(v.registros.size(), 2);
    for (const RegistroLido &r : v.registros) {
        const QByteArray doBanco =
            test::scalar(m_db->db(), QStringLiteral("select novra_pec.captura_peso_conteudo(a) from "
                                                    "novra_pec.captura_peso a where id_captura_peso = %1")
                                         .arg(r.idCapturaPeso))
                .toByteArray();
        EXPECT_EQ(conteudoDoRegistro(r), doBanco);
    }
    EXPECT_TRUE(v.falhas.isEmpty()) << falhas(v).join(u'\n').toStdString();
    // The record keeps the weight at three places, exactly as read.
    EXPECT_EQ(v.registros[0].peso, QStringLiteral("120.505")) << "nothing rounded";
    EXPECT_EQ(v.registros[0].tara, QStringLiteral("3.5"));
}

TEST_F(RegistroTest, ChangesBehindTheRecordsBackAreNamedByTheCheck)
{
    pesaLinha3();
    struct Caso {
        const char *caso;
        const char *sql; // run by the superuser
        const char *falha;
    };
    const Caso casos[] = {
        {"a weight changed by an update",
         "update novra_pec.carcaca_pesagem set peso2 = 999.99 where id_carcaca_pesagem = 3",
         "Pesagem 3 (carcaça 6, Peso2): o peso gravado 999,99 difere do último registro (118,25 kg, "
         "sequência "
         "2)."},
        {"a weight marked captured without a record, its triggers off",
         "set session_replication_role = replica; "
         "update novra_pec.carcaca_pesagem set origem_peso1 = 'C' where id_carcaca_pesagem = 4; "
         "set session_replication_role = origin",
         "Pesagem 4 (carcaça 7, Peso1): o peso 105,40 consta como capturado, mas não tem registro de "
         "pesagem."},
        {"a record in the middle deleted", "delete from novra_pec.captura_peso where sequencia = 2",
         "Faltam na cadeia os registros de sequência 2 a 2 (removidos)."},
        {"the last record deleted", "delete from novra_pec.captura_peso where sequencia = 3",
         "A cadeia do lote termina no registro de sequência 2, mas o último gravado foi o de sequência 3 "
         "(registros removidos do fim)."},
        {"a record's weight changed", "update novra_pec.captura_peso set peso = 130 where sequencia = 1",
         "O registro de sequência 1 foi alterado depois de gravado: seu conteúdo não confere com o hash."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.caso);
        // Each case runs in its own transaction and is rolled back, so no case sees another's
        // damage.
        db::Transaction t(db::kDataBase);
        // Splitting on "; " runs each statement on its own. session_replication_role = replica
        // turns ordinary triggers off, which lets origem_peso1 become 'C'; the rollback also
        // undoes that SET.
        for (const QString &sql : QString::fromUtf8(c.sql).split(QStringLiteral("; ")))
            test::exec(m_db->db(), sql);
        const QStringList f = falhas(verifica(1));
        EXPECT_TRUE(f.contains(QString::fromUtf8(c.falha))) << f.join(u'\n').toStdString();
        t.rollback();
    }
    // Once everything is rolled back, the untouched chain verifies clean again.
    EXPECT_TRUE(verifica(1).falhas.isEmpty()) << "each case rolled back";
    // A lot that does not exist is an error, not an empty chain.
    EXPECT_THROW(verifica(999), std::runtime_error);
}

TEST_F(RegistroTest, TheOperatorsLoginAddsRecordsOnlyThroughTheRoutine)
{
    pesaLinha3();
    // This connection logs in as "operador", so its rights are the operator's, not the test's.
    QSqlDatabase op = m_db->openConnection(QStringLiteral("registro_operador"), QStringLiteral("operador"));
    struct Caso {
        const char *caso;
        const char *sql;
        const char *sqlState;
    };
    const Caso casos[] = {
        {"insert",
         "insert into novra_pec.captura_peso select * from novra_pec.captura_peso where sequencia = 1",
         "42501"},
        {"update", "update novra_pec.captura_peso set peso = 1", "42501"},
        {"delete", "delete from novra_pec.captura_peso", "42501"},
        {"the chain's head", "update novra_pec.captura_peso_cadeia set sequencia = 0", "42501"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.caso);
        QSqlQuery q(op);
        // Direct insert, update and delete on the records, and any change to the chain's head,
        // must all fail with the expected state.
        EXPECT_FALSE(q.exec(QString::fromUtf8(c.sql)));
        EXPECT_EQ(q.lastError().nativeErrorCode(), QString::fromLatin1(c.sqlState))
            << q.lastError().text().toStdString();
    }
    // Row 9 is in lot 3, which is closed.
    QSqlQuery fechado(op);
    // The routine itself refuses to record a row whose lot is closed, and reports a state of its
    // own.
    EXPECT_FALSE(fechado.exec(QStringLiteral("select novra_pec.pkg_captura_peso_registra(9, 1, 'C', 50, "
                                             "'kg', 0, 1, 0, null, '\\x41', 'X', 'tcp:x:1', 1, "
                                             "null)")));
    EXPECT_EQ(fechado.lastError().nativeErrorCode(), QStringLiteral("55000"));
    // Through the routine the login is the operator's, whatever the caller says.
    QSqlQuery pela(op);
    ASSERT_TRUE(
        pela.exec(QStringLiteral("select novra_pec.pkg_captura_peso_registra(4, 1, 'D', 100, null, null, "
                                 "null, 0, null, null, 'X', null, null, null)")))
        << pela.lastError().text().toStdString();
    // The record's user is taken from the connection's login, not from any argument the caller
    // passes.
    EXPECT_EQ(test::scalar(m_db->db(), QStringLiteral("select usuario from novra_pec.captura_peso where "
                                                      "id_carcaca_pesagem = 4"))
                  .toString(),
              QStringLiteral("operador"));
    // pesaLinha3 wrote three records, and the routine's record for row 4 makes four in lot 1's
    // chain.
    EXPECT_EQ(verifica(1).registros.size(), 4);
}

TEST_F(RegistroTest, EveryStoredWeightSaysWhereItCameFrom)
{
    // A capture recorded in another transaction does not make a later update captured, nor does
    // a capture of another weight.
    {
        // Committed on its own, this capture stands apart from the plain update that follows, so
        // that update stays typed and the result is "DD".
        db::Transaction t(db::kDataBase);
        registra(captura(4, 1, leitura(110, 0, "ST,GS,+0110kg"), kBalanca.nome, kBalanca.ligacao, 1,
                         std::nullopt));
        t.commit();
    }
    test::exec(
        m_db->db(),
        QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = 110 where id_carcaca_pesagem = 4"));
    EXPECT_EQ(origem(4), QStringLiteral("DD"));
    grava(
        4, 2, 111,
        {captura(4, 2, leitura(112, 0, "ST,GS,+0112kg"), kBalanca.nome, kBalanca.ligacao, 2, std::nullopt)});
    EXPECT_EQ(origem(4), QStringLiteral("DD"));
    // The earlier save captured 112 but stored 111, so the weight stayed typed. This one captures
    // 112 and stores 112, so Peso2 becomes captured and the result is "DC".
    grava(
        4, 2, 112,
        {captura(4, 2, leitura(112, 0, "ST,GS,+0112kg"), kBalanca.nome, kBalanca.ligacao, 3, std::nullopt)});
    EXPECT_EQ(origem(4), QStringLiteral("DC"));
    // An update that only claims the origin changes nothing; a row is never born captured.
    test::exec(m_db->db(), QStringLiteral("update novra_pec.carcaca_pesagem set origem_peso1 = 'C', "
                                          "registro_peso1 = 1 where id_carcaca_pesagem = 4"));
    EXPECT_EQ(origem(4), QStringLiteral("DC"));
    test::exec(m_db->db(),
               QStringLiteral("insert into novra_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate, "
                              "carcaca1, carcaca2, peso1, peso2, id_especie_gado, "
                              "id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, "
                              "origem, origem_peso1, origem_peso2) values (9001, 1, 901, 902, 100, "
                              "100, 1, 13, 1, 1, 'M', 'C', 'I')"));
    // The insert asked for 'C' and 'I'. Peso1 is stored as D while Peso2 keeps 'I'.
    EXPECT_EQ(origem(9001), QStringLiteral("DI"));
}

} // namespace
