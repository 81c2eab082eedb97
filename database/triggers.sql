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

-- A closed lot keeps its weighings: no row is inserted into it and no weight of its rows
-- changes, whichever workstation or program tries (SQLSTATE 55000, with a sentence for the
-- operator, as the closing routines refuse a lot in the wrong state). The lot's row is read
-- FOR SHARE, so a closing that is under way waits for the writing transaction and its walk
-- sees the new rows, and a write that waited for a closing sees the lot closed.
create function novra_pec.lote_abate_recusa_encerrado(p_id_lote_abate numeric) returns void
    language plpgsql
as $$
declare
    v_lote record;
begin
    select l.data_encerramento, l.usuario_encerramento into v_lote
      from novra_pec.lote_abate l
     where l.id_lote_abate = p_id_lote_abate
       for share;
    if v_lote.data_encerramento is not null then
        raise exception 'O Lote % está encerrado (encerrado por % em %): suas pesagens não podem ser incluídas, alteradas nem excluídas.',
              p_id_lote_abate, coalesce(v_lote.usuario_encerramento, '?'),
              to_char(v_lote.data_encerramento, 'DD/MM/YYYY HH24:MI')
              using errcode = '55000';
    end if;
end
$$;
comment on function novra_pec.lote_abate_recusa_encerrado(numeric) is
    'Raises SQLSTATE 55000 when the lot is closed; holds a share lock of the lot''s row until the transaction ends';

-- Inserts are checked once per statement (an import writes hundreds of rows in one).
create function novra_pec.carcaca_pesagem_insere_em_lote_aberto() returns trigger
    language plpgsql
as $$
declare
    v_lote numeric;
begin
    for v_lote in select distinct n.id_lote_abate from novas n order by 1 loop
        perform novra_pec.lote_abate_recusa_encerrado(v_lote);
    end loop;
    return null;
end
$$;

create trigger tg_carcaca_pesagem_insere_em_lote_aberto
    after insert on novra_pec.carcaca_pesagem
    referencing new table as novas
    for each statement execute function novra_pec.carcaca_pesagem_insere_em_lote_aberto();

-- Deleting rows of a closed lot (the undo of its import, a row deleted in a window that still
-- shows the lot open) would take its quarter stock with them: refused the same way.
create function novra_pec.carcaca_pesagem_exclui_em_lote_aberto() returns trigger
    language plpgsql
as $$
declare
    v_lote numeric;
begin
    for v_lote in select distinct a.id_lote_abate from antigas a order by 1 loop
        perform novra_pec.lote_abate_recusa_encerrado(v_lote);
    end loop;
    return null;
end
$$;

create trigger tg_carcaca_pesagem_exclui_em_lote_aberto
    after delete on novra_pec.carcaca_pesagem
    referencing old table as antigas
    for each statement execute function novra_pec.carcaca_pesagem_exclui_em_lote_aberto();

create function novra_pec.carcaca_pesagem_altera_em_lote_aberto() returns trigger
    language plpgsql
as $$
begin
    perform novra_pec.lote_abate_recusa_encerrado(new.id_lote_abate);
    if new.id_lote_abate <> old.id_lote_abate then
        perform novra_pec.lote_abate_recusa_encerrado(old.id_lote_abate);
    end if;
    return new;
end
$$;

create trigger tg_carcaca_pesagem_altera_em_lote_aberto
    before update of peso1, peso2, id_lote_abate on novra_pec.carcaca_pesagem
    for each row
    when (new.peso1 is distinct from old.peso1 or new.peso2 is distinct from old.peso2
          or new.id_lote_abate is distinct from old.id_lote_abate)
    execute function novra_pec.carcaca_pesagem_altera_em_lote_aberto();

-- The dead-animal counts belong to the lot's closing: once it is closed they stay as they
-- were confirmed. The update holds the lot's row, so a closing by another workstation that
-- committed first is seen here.
create function novra_pec.lote_abate_mortos_em_lote_aberto() returns trigger
    language plpgsql
as $$
begin
    raise exception 'O Lote % já está encerrado (encerrado por % em %): as quantidades de mortos não podem ser alteradas.',
          old.id_lote_abate, coalesce(old.usuario_encerramento, '?'),
          to_char(old.data_encerramento, 'DD/MM/YYYY HH24:MI')
          using errcode = '55000';
end
$$;

create trigger tg_lote_abate_mortos_em_lote_aberto
    before update of qtde_mortos_viagem, qtde_mortos_sequestro on novra_pec.lote_abate
    for each row
    when (old.data_encerramento is not null and new.data_encerramento is not null)
    execute function novra_pec.lote_abate_mortos_em_lote_aberto();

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

-- Notifications of a lot's changes: the channel pesagem_lote.
--
-- Every weighing window listens on pesagem_lote and reloads the lot it shows when another
-- session commits a change to it, whoever made it (another workstation, pesagem import, SQL
-- typed at psql). The payload is the lot key as plain digits ("12"). The triggers below send
-- one notification per lot touched by a statement: they run once per statement and read its
-- rows from the statement's transition tables, so an import of 1,000 rows notifies its lot
-- once. The server delivers notifications only when the transaction commits (a rolled-back
-- change notifies nobody) and folds identical ones of one transaction into one.
--
-- What notifies: weighing rows inserted, deleted, or updated with any value changed (the lots
-- before and after, should a row change lot); and a lot whose closing state
-- (data_encerramento, usuario_encerramento), import mark (pesagens_importadas) or dead-animal
-- counts (qtde_mortos_viagem, qtde_mortos_sequestro) changed. The dead animals' weights are
-- sums of weighing rows, which notify themselves. The import records
-- (carcaca_pesagem_importacao) show nowhere in the weighing window and do not notify.

create function novra_pec.notifica_lote_pesagem(p_id_lote_abate numeric) returns void
    language sql
as $$
    select pg_notify('pesagem_lote', trim_scale(p_id_lote_abate)::text)
$$;

create function novra_pec.carcaca_pesagem_notifica_lote() returns trigger
    language plpgsql
as $$
begin
    if tg_op = 'INSERT' then
        perform novra_pec.notifica_lote_pesagem(l.id_lote_abate)
           from (select distinct id_lote_abate from novas where id_lote_abate is not null) l;
    elsif tg_op = 'DELETE' then
        perform novra_pec.notifica_lote_pesagem(l.id_lote_abate)
           from (select distinct id_lote_abate from antigas where id_lote_abate is not null) l;
    else
        perform novra_pec.notifica_lote_pesagem(l.id_lote_abate)
           from (select n.id_lote_abate
                   from novas n
                   left join antigas o on o.id_carcaca_pesagem = n.id_carcaca_pesagem
                  where o is distinct from n
                 union
                 select o.id_lote_abate
                   from antigas o
                   left join novas n on n.id_carcaca_pesagem = o.id_carcaca_pesagem
                  where n is distinct from o) l
          where l.id_lote_abate is not null;
    end if;
    return null;
end
$$;

create trigger tg_carcaca_pesagem_notifica_insert
    after insert on novra_pec.carcaca_pesagem
    referencing new table as novas
    for each statement execute function novra_pec.carcaca_pesagem_notifica_lote();

create trigger tg_carcaca_pesagem_notifica_update
    after update on novra_pec.carcaca_pesagem
    referencing old table as antigas new table as novas
    for each statement execute function novra_pec.carcaca_pesagem_notifica_lote();

create trigger tg_carcaca_pesagem_notifica_delete
    after delete on novra_pec.carcaca_pesagem
    referencing old table as antigas
    for each statement execute function novra_pec.carcaca_pesagem_notifica_lote();

create function novra_pec.lote_abate_notifica_lote() returns trigger
    language plpgsql
as $$
begin
    perform novra_pec.notifica_lote_pesagem(n.id_lote_abate)
       from novas n
       join antigas o on o.id_lote_abate = n.id_lote_abate
      where (n.data_encerramento, n.usuario_encerramento, n.pesagens_importadas,
             n.qtde_mortos_viagem, n.qtde_mortos_sequestro)
            is distinct from
            (o.data_encerramento, o.usuario_encerramento, o.pesagens_importadas,
             o.qtde_mortos_viagem, o.qtde_mortos_sequestro);
    return null;
end
$$;

-- A column list (update of ...) cannot go with transition tables: the function compares.
create trigger tg_lote_abate_notifica_update
    after update on novra_pec.lote_abate
    referencing old table as antigas new table as novas
    for each statement execute function novra_pec.lote_abate_notifica_lote();

-- The audit log takes rows from any login with the insert right, under any user name and date.
-- Beside what the writer said, each row gets the login of the session that wrote it
-- (session_user: the login account, also under SET ROLE) and the server's clock (an instant,
-- whatever the session's time zone), overwriting whatever the insert gave for them, so that a
-- forged name is told from the login that wrote it.
create function novra.log_novra_origem() returns trigger
    language plpgsql
as $$
begin
    new.usuario_sessao := session_user;
    new.data_servidor := clock_timestamp();
    return new;
end
$$;

create trigger tg_log_novra_origem
    before insert on novra.log_novra
    for each row execute function novra.log_novra_origem();
