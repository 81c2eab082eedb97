// The slaughter record that the database keeps with every weighing row.
#include "tests/support/TestDatabase.h"

#include <QSqlQuery>

using pesagem::test::exec;
using pesagem::test::scalar;
using pesagem::test::ScratchDatabase;

namespace {

// Each test runs on a fresh scratch database and does its work through an operador connection,
// never as the superuser.
class SlaughterRecordTest : public ::testing::Test {
protected:
    ScratchDatabase scratch{QStringLiteral("triggers_super")};
    // This member is initialized from scratch, so it must stay declared after scratch; members are
    // built in declaration order.
    QSqlDatabase db = scratch.openConnection(QStringLiteral("triggers_operador"), QStringLiteral("operador"));

    // Counts slaughter records for a SQL condition that is appended verbatim after "where", for
    // example "id_lote_abate = 1".
    int records(const QString &condition) const
    {
        return scalar(db, QStringLiteral("select count(*) from novra_pec.registro_abate where ") + condition)
            .toInt();
    }
};

// Inserting a weighing row must create its slaughter record on its own. The record must then
// accept the update that carcass generation makes.
TEST_F(SlaughterRecordTest, GeneratedRowGetsItsRecordWhichGenerationThenUpdates)
{
    // The key comes from the weighing sequence, so it cannot clash with the demonstration rows.
    const double key =
        scalar(db, QStringLiteral("select nextval('novra_pec.sq_carcaca_pesagem') from dual")).toDouble();
    // As carcass generation inserts: no side-B destination, an occurrence, the third animal.
    exec(db,
         QStringLiteral(
             "insert into novra_pec.carcaca_pesagem (id_carcaca_pesagem, id_classificacao_pesagem, carcaca1, "
             "carcaca2, peso1, peso2, id_qualidade_carcaca, id_tipificacao_gado, id_lote_abate, "
             "id_especie_gado, "
             "id_tipificacao_carcaca, id_endereco_almoxarifado, origem, modificado, tara, "
             "id_ocorrencia_abate, "
             "nome_terminal, id_endereco_almoxarifado_b, id_tipificacao_gado_b) values "
             "(?, 11, 5, 6, 0, 0, 1, 1, 2, 1, 1, 2, 'M', 0, 2.5, 2, 'PC-01', ?, ?)"),
         {key, QVariant(QMetaType::fromType<double>()), QVariant(QMetaType::fromType<double>())});

    // The record is joined to its lot so the date comparison happens in SQL. value(1) is true only
    // when the record's date equals the lot's date.
    QSqlQuery record =
        exec(db,
             QStringLiteral("select r.id_lote_abate, r.data_abate = l.data, r.sequencia_abate, "
                            "r.id_endereco_almoxarifado, r.id_especie "
                            "from novra_pec.registro_abate r join novra_pec.lote_abate l "
                            "on l.id_lote_abate = r.id_lote_abate where r.id_carcaca_pesagem = ?"),
             {key});
    ASSERT_TRUE(record.next()) << "no slaughter record for the new weighing row";
    // Lot 2, address 2 and species 1 are carried over from the inserted id_lote_abate,
    // id_endereco_almoxarifado and id_especie_gado. The sequence value 3 is the animal position
    // the setup comment names.
    EXPECT_EQ(record.value(0).toInt(), 2);
    EXPECT_TRUE(record.value(1).toBool());
    EXPECT_EQ(record.value(2).toInt(), 3);
    EXPECT_EQ(record.value(3).toInt(), 2);
    EXPECT_EQ(record.value(4).toInt(), 1);

    QSqlQuery update =
        exec(db,
             QStringLiteral("update novra_pec.registro_abate set id_qualidade = 2, "
                            "data_pesagem_banda_a = localtimestamp, data_pesagem_banda_b = localtimestamp "
                            "where id_carcaca_pesagem = ?"),
             {key});
    // Exactly one record must match the new key, which shows the insert created one record and not
    // several.
    EXPECT_EQ(update.numRowsAffected(), 1);
}

// Deleting a weighing row must also take away its slaughter record and that record's
// chamber-opening item, and must leave other rows alone.
TEST_F(SlaughterRecordTest, DeletingARowRemovesItsRecordAndChamberItems)
{
    // Row 1 of lot 1 has a chamber-opening item on its record.
    ASSERT_EQ(scalar(db, QStringLiteral(
                             "select count(*) from novra_pec.historico_abertura_camara_item i "
                             "join novra_pec.registro_abate r on r.id_registro_abate = i.id_registro_abate "
                             "where r.id_carcaca_pesagem = 1"))
                  .toInt(),
              1);
    // Only the weighing row is deleted; the removal of the record and the item is left to the
    // database.
    exec(db, QStringLiteral("delete from novra_pec.carcaca_pesagem where id_carcaca_pesagem = ?"), {1.0});
    EXPECT_EQ(records(QStringLiteral("id_carcaca_pesagem = 1")), 0);
    // The expected 6 and 5 are the demonstration data's counts left after row 1 and its dependents
    // are gone.
    EXPECT_EQ(
        scalar(db, QStringLiteral("select count(*) from novra_pec.historico_abertura_camara_item")).toInt(),
        6);
    EXPECT_EQ(records(QStringLiteral("id_lote_abate = 1")), 5);
}

// An imported row with address 0 must get a record with a null address, and the later import row
// must set the record's sequence to 17.
TEST_F(SlaughterRecordTest, ImportedRowsKeepTheirZerosAndTheUndoRemovesEverything)
{
    // As the file import writes: empty address as 0, side B repeating side A, then the import
    // record with the file's slaughter sequence.
    const double key =
        scalar(db, QStringLiteral("select nextval('novra_pec.sq_carcaca_pesagem')")).toDouble();
    exec(db,
         QStringLiteral(
             "insert into novra_pec.carcaca_pesagem (id_carcaca_pesagem, id_classificacao_pesagem, carcaca1, "
             "carcaca2, peso1, peso2, id_qualidade_carcaca, id_qualidade_carcaca_b, id_tipificacao_gado, "
             "id_lote_abate, id_especie_gado, id_tipificacao_carcaca, id_endereco_almoxarifado, origem, "
             "modificado, tara, id_ocorrencia_abate, nome_terminal, id_idade, id_endereco_almoxarifado_b, "
             "id_tipificacao_gado_b) values "
             "(?, 13, 1, 2, 128.4, 126.1, 0, 0, 1, 2, 1, 1, 0, 'M', 0, 2.5, ?, 'PC-01', 3, 0, 1)"),
         {key, QVariant(QMetaType::fromType<double>())});
    // The import row goes in after the weighing row already has its record, so sequence 17 can
    // only reach the record by an update.
    exec(db,
         QStringLiteral(
             "insert into novra_pec.carcaca_pesagem_importacao (id_carcaca_pesagem_importacao, "
             "id_carcaca_pesagem, data_abate, sequencia_abate, id_especie, id_idade, selecionado) values "
             "(nextval('novra_pec.sq_carcaca_pesagem_importacao'), ?, current_date, 17, 0, 0, '')"),
         {key});
    // The condition embeds the key through arg(). Exactly one record must carry both sequence 17
    // and the null address.
    EXPECT_EQ(records(QStringLiteral("id_carcaca_pesagem = %1 and sequencia_abate = 17 "
                                     "and id_endereco_almoxarifado is null")
                          .arg(key)),
              1);

    // The undo of an import of lot 4, one block as the weighing window runs it.
    exec(db, QStringLiteral(
                 "do $$ begin "
                 "delete from novra_pec.historico_abertura_camara_item where id_registro_abate in "
                 "(select id_registro_abate from novra_pec.registro_abate where id_lote_abate = 4); "
                 "delete from novra_pec.registro_abate where id_lote_abate = 4; "
                 "delete from novra_pec.carcaca_pesagem where id_lote_abate = 4; "
                 "update novra_pec.lote_abate set pesagens_importadas = 0 where id_lote_abate = 4; end $$"));
    // The anonymous block runs the four statements in one server call, deleting the chamber items
    // before their records and the records before the weighing rows. Afterwards no record of lot 4
    // may remain.
    EXPECT_EQ(records(QStringLiteral("id_lote_abate = 4")), 0);
    // The block never deletes from the import table, yet the import rows of weighing rows 11 to 13
    // must be gone as well.
    EXPECT_EQ(scalar(db, QStringLiteral("select count(*) from novra_pec.carcaca_pesagem_importacao i "
                                        "where i.id_carcaca_pesagem in (11, 12, 13)"))
                  .toInt(),
              0);
}

// A weighing row that names a lot which does not exist must be rejected, and no record may be
// created for it.
TEST_F(SlaughterRecordTest, RowOfAnUnknownLotIsRefused)
{
    QSqlQuery q(db);
    EXPECT_FALSE(
        q.exec(QStringLiteral("insert into novra_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate) "
                              "values (nextval('novra_pec.sq_carcaca_pesagem'), 999)")));
    // The native error code is the server's SQLSTATE string. The message text is printed only to
    // help read a failure.
    EXPECT_EQ(q.lastError().nativeErrorCode(), QStringLiteral("23503")) << q.lastError().text().toStdString();
    EXPECT_EQ(records(QStringLiteral("id_lote_abate = 999")), 0);
}

} // namespace
