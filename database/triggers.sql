-- Triggers of the weighing tables.
--
-- Every weighing row has its slaughter record (novra_pec.registro_abate) as soon as it
-- exists: the module inserts weighing rows and then updates their records by
-- id_carcaca_pesagem, and the chamber capacity is counted on the records. The record gets
-- its own key, the lot, the lot's slaughter date, the position of the animal in the lot
-- (carcass pair 1/2 is animal 1, 3/4 animal 2, ...; an imported animal takes the file's
-- slaughter sequence when its import record arrives) and copies of species, quality,
-- destinations and addresses (0, "not given", is stored as null).
--
-- Deleting a weighing row first deletes the chamber-opening items of its record and the
-- record itself, so a weighing row can be deleted directly (the undo of an import, a row
-- deleted in the weighing window).

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

create function novra_pec.carcaca_pesagem_cria_registro_abate() returns trigger
    language plpgsql
as $$
begin
    insert into novra_pec.registro_abate
           (id_registro_abate, id_carcaca_pesagem, id_lote_abate, data_abate, sequencia_abate,
            id_endereco_almoxarifado, id_endereco_almoxarifado_b,
            id_qualidade, id_tipificacao, id_tipificacao_b, id_especie,
            data_pesagem_banda_a, data_pesagem_banda_b)
    select nextval('novra_pec.sq_registro_abate'), new.id_carcaca_pesagem, new.id_lote_abate, l.data,
           case when new.carcaca1 > 0 then ceil(new.carcaca1 / 2) end,
           nullif(new.id_endereco_almoxarifado, 0), nullif(new.id_endereco_almoxarifado_b, 0),
           nullif(new.id_qualidade_carcaca, 0), nullif(new.id_tipificacao_gado, 0),
           nullif(new.id_tipificacao_gado_b, 0), nullif(new.id_especie_gado, 0),
           case when new.peso1 > 0 then localtimestamp(0) end,
           case when new.peso2 > 0 then localtimestamp(0) end
      from novra_pec.lote_abate l
     where l.id_lote_abate = new.id_lote_abate;
    return null;
end
$$;

create trigger tg_carcaca_pesagem_registro_abate
    after insert on novra_pec.carcaca_pesagem
    for each row execute function novra_pec.carcaca_pesagem_cria_registro_abate();

create function novra_pec.carcaca_pesagem_remove_registro_abate() returns trigger
    language plpgsql
as $$
begin
    delete from novra_pec.historico_abertura_camara_item i
     where i.id_registro_abate in (select r.id_registro_abate
                                     from novra_pec.registro_abate r
                                    where r.id_carcaca_pesagem = old.id_carcaca_pesagem);
    delete from novra_pec.registro_abate r
     where r.id_carcaca_pesagem = old.id_carcaca_pesagem;
    return old;
end
$$;

create trigger tg_carcaca_pesagem_remove_registro_abate
    before delete on novra_pec.carcaca_pesagem
    for each row execute function novra_pec.carcaca_pesagem_remove_registro_abate();

-- The import record carries the animal's slaughter sequence from the scale file.
create function novra_pec.carcaca_pesagem_importacao_sequencia() returns trigger
    language plpgsql
as $$
begin
    if new.sequencia_abate is not null then
        update novra_pec.registro_abate r
           set sequencia_abate = new.sequencia_abate
         where r.id_carcaca_pesagem = new.id_carcaca_pesagem;
    end if;
    return null;
end
$$;

create trigger tg_carcaca_pesagem_importacao_sequencia
    after insert on novra_pec.carcaca_pesagem_importacao
    for each row execute function novra_pec.carcaca_pesagem_importacao_sequencia();
