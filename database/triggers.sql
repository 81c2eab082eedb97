-- Triggers of the enterprise tables: every trigger of the weighing rows, the guards of a closed
-- lot and of a lot's state, the notifications of a lot's changes, the login and server clock of
-- each audit row.
--
-- The triggers of novra_pec.carcaca_pesagem, in the order PostgreSQL fires them: for each row
-- its BEFORE triggers, then (at the end of the statement) each row's AFTER triggers, then the
-- statement's AFTER triggers; triggers of one kind by their names. Row-level security
-- (politicas.sql) checks a row written after its BEFORE triggers; the foreign keys' own
-- triggers come before these AFTER triggers.
--
--   INSERT    before row  tg_carcaca_pesagem_origem_peso_insert     each weight's origin: the writer's 'I' or
--                                                                   'G', else 'D'; no record (registro_peso.sql)
--             after row   tg_carcaca_pesagem_ocupacao_insert        counts the row at its addresses
--                                                                   (ocupacao_endereco.sql)
--                         tg_carcaca_pesagem_registro_abate         creates the row's slaughter record
--             after stmt  tg_carcaca_pesagem_insere_em_lote_aberto  refuses rows in a closed lot (55000)
--                         tg_carcaca_pesagem_notifica_insert        notifies each lot on pesagem_lote
--   UPDATE    before row  tg_carcaca_pesagem_altera_em_lote_aberto  refuses, in a closed lot, a changed weight,
--                                                                   tare, species or carcass number, and a row
--                                                                   moved into or out of it (55000)
--                         tg_carcaca_pesagem_origem_peso_update     a changed weight's origin and record
--             after row   tg_carcaca_pesagem_ocupacao_update        moves the row's count between addresses
--             after stmt  tg_carcaca_pesagem_notifica_update        notifies the lots before and after
--   DELETE    before row  tg_carcaca_pesagem_remove_registro_abate  removes the slaughter record and its
--                                                                   chamber items
--             after row   tg_carcaca_pesagem_ocupacao_delete        takes the row's count away
--             after stmt  tg_carcaca_pesagem_exclui_em_lote_aberto  refuses deleting a closed lot's rows (55000)
--                         tg_carcaca_pesagem_notifica_delete        notifies each lot
--   TRUNCATE  after stmt  tg_carcaca_pesagem_ocupacao_truncate      empties the counts
--
-- The guards of a closed lot all refuse through one function, novra_pec.lote_abate_recusa_encerrado,
-- which takes what cannot be done as text: SQLSTATE 55000 and the sentence "O Lote 2 está
-- encerrado (encerrado por OPERADOR em 16/12/2026 07:30): <what>." The weighing rows' guards
-- and the dead-animal counts' bind every role, a superuser too (reopen the lot first, as the
-- window does). The guards added for a lot's state and its dependants bind the module's roles
-- (novra.usuario_sob_guarda: every role but a superuser), so that the routines, which run as
-- their owner, and a superuser's maintenance pass.
--
-- Every slaughter record is created with its weighing row: the module inserts weighing rows and
-- then updates their records by id_carcaca_pesagem, and the chamber capacity is counted on the
-- records. The record gets its own key, the lot, the lot's slaughter date, the position of the
-- animal in the lot (carcass pair 1/2 is animal 1, 3/4 animal 2, ...; an imported animal takes
-- the file's slaughter sequence when its import record arrives) and copies of species, quality,
-- destinations and addresses (0, "not given", is stored as null). Deleting a weighing row first
-- deletes the chamber-opening items of its record and the record itself, so a weighing row can
-- be deleted directly (the undo of an import, a row deleted in the weighing window).
--
-- Every statement here can run again (create or replace): the upgrade files load this file.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

create or replace function novra_pec.carcaca_pesagem_cria_registro_abate() returns trigger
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

create or replace trigger tg_carcaca_pesagem_registro_abate
    after insert on novra_pec.carcaca_pesagem
    for each row execute function novra_pec.carcaca_pesagem_cria_registro_abate();

create or replace function novra_pec.carcaca_pesagem_remove_registro_abate() returns trigger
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

create or replace trigger tg_carcaca_pesagem_remove_registro_abate
    before delete on novra_pec.carcaca_pesagem
    for each row execute function novra_pec.carcaca_pesagem_remove_registro_abate();

-- A closed lot keeps its weighings and its dependants, whichever workstation or program tries
-- (SQLSTATE 55000, with a sentence for the operator, as the closing routines refuse a lot in the
-- wrong state). The one refusal of every guard and routine: p_acao says what cannot be done
-- ("suas pesagens não podem ser incluídas, alteradas nem excluídas", the weighing rows', by
-- default). Nothing happens for an open lot or one that does not exist. The lot's row is read
-- FOR SHARE, so a closing that is under way waits for the writing transaction and its walk sees
-- the new rows, and a write that waited for a closing sees the lot closed.
-- (The one-argument refusal of earlier versions gives way to this one.)
drop function if exists novra_pec.lote_abate_recusa_encerrado(numeric);
create or replace function novra_pec.lote_abate_recusa_encerrado(
    p_id_lote_abate numeric,
    p_acao text default 'suas pesagens não podem ser incluídas, alteradas nem excluídas') returns void
    language plpgsql
    set search_path = pg_catalog, pg_temp
as $$
declare
    v_lote record;
begin
    select l.data_encerramento, l.usuario_encerramento into v_lote
      from novra_pec.lote_abate l
     where l.id_lote_abate = p_id_lote_abate
       for share;
    if v_lote.data_encerramento is not null then
        raise exception 'O Lote % está encerrado (encerrado por % em %): %.',
              p_id_lote_abate, coalesce(v_lote.usuario_encerramento, '?'),
              to_char(v_lote.data_encerramento, 'DD/MM/YYYY HH24:MI'), p_acao
              using errcode = '55000';
    end if;
end
$$;
comment on function novra_pec.lote_abate_recusa_encerrado(numeric, text) is
    'Raises SQLSTATE 55000 when the lot is closed, saying what cannot be done; holds a share lock of the lot''s row until the transaction ends';

-- Inserts are checked once per statement (an import writes hundreds of rows in one).
create or replace function novra_pec.carcaca_pesagem_insere_em_lote_aberto() returns trigger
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

create or replace trigger tg_carcaca_pesagem_insere_em_lote_aberto
    after insert on novra_pec.carcaca_pesagem
    referencing new table as novas
    for each statement execute function novra_pec.carcaca_pesagem_insere_em_lote_aberto();

-- Deleting rows of a closed lot (the undo of its import, a row deleted in a window that still
-- shows the lot open) would take its quarter stock with them: refused the same way.
create or replace function novra_pec.carcaca_pesagem_exclui_em_lote_aberto() returns trigger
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

create or replace trigger tg_carcaca_pesagem_exclui_em_lote_aberto
    after delete on novra_pec.carcaca_pesagem
    referencing old table as antigas
    for each statement execute function novra_pec.carcaca_pesagem_exclui_em_lote_aberto();

create or replace function novra_pec.carcaca_pesagem_altera_em_lote_aberto() returns trigger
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

-- What a closed lot's row keeps: its weights, tare, species and carcass numbers, and its lot.
-- Its other columns (quality, destinations, addresses, the stock entry), and a value written
-- again unchanged, pass.
create or replace trigger tg_carcaca_pesagem_altera_em_lote_aberto
    before update of peso1, peso2, id_lote_abate, tara, id_especie_gado, carcaca1, carcaca2
    on novra_pec.carcaca_pesagem
    for each row
    when (new.peso1 is distinct from old.peso1 or new.peso2 is distinct from old.peso2
          or new.id_lote_abate is distinct from old.id_lote_abate or new.tara is distinct from old.tara
          or new.id_especie_gado is distinct from old.id_especie_gado
          or new.carcaca1 is distinct from old.carcaca1 or new.carcaca2 is distinct from old.carcaca2)
    execute function novra_pec.carcaca_pesagem_altera_em_lote_aberto();

-- The origin of each stored weight and the record it came with (the function is the weighing
-- record's, registro_peso.sql). Fired after the closed-lot guard of an update, by name.
create or replace trigger tg_carcaca_pesagem_origem_peso_insert
    before insert on novra_pec.carcaca_pesagem
    for each row execute function novra_pec.carcaca_pesagem_origem_peso();
create or replace trigger tg_carcaca_pesagem_origem_peso_update
    before update of peso1, peso2, origem_peso1, origem_peso2, registro_peso1, registro_peso2
    on novra_pec.carcaca_pesagem
    for each row execute function novra_pec.carcaca_pesagem_origem_peso();

-- The occupancy of the storage addresses (the functions and the counts are
-- ocupacao_endereco.sql's): a row counts at its addresses from its insert to its delete.
create or replace trigger tg_carcaca_pesagem_ocupacao_insert
    after insert on novra_pec.carcaca_pesagem
    for each row
    when (new.id_endereco_almoxarifado is not null or new.id_endereco_almoxarifado_b is not null)
    execute function novra_pec.carcaca_pesagem_ocupacao_endereco();

create or replace trigger tg_carcaca_pesagem_ocupacao_update
    after update of id_endereco_almoxarifado, id_endereco_almoxarifado_b on novra_pec.carcaca_pesagem
    for each row
    when (old.id_endereco_almoxarifado is distinct from new.id_endereco_almoxarifado
          or old.id_endereco_almoxarifado_b is distinct from new.id_endereco_almoxarifado_b)
    execute function novra_pec.carcaca_pesagem_ocupacao_endereco();

create or replace trigger tg_carcaca_pesagem_ocupacao_delete
    after delete on novra_pec.carcaca_pesagem
    for each row
    when (old.id_endereco_almoxarifado is not null or old.id_endereco_almoxarifado_b is not null)
    execute function novra_pec.carcaca_pesagem_ocupacao_endereco();

create or replace trigger tg_carcaca_pesagem_ocupacao_truncate
    after truncate on novra_pec.carcaca_pesagem
    for each statement execute function novra_pec.carcaca_pesagem_ocupacao_zera();

-- The dead-animal counts belong to the lot's closing: once it is closed they stay as they
-- were confirmed. The update holds the lot's row, so a closing by another workstation that
-- committed first is seen here.
create or replace function novra_pec.lote_abate_mortos_em_lote_aberto() returns trigger
    language plpgsql
as $$
begin
    perform novra_pec.lote_abate_recusa_encerrado(old.id_lote_abate,
                                                  'as quantidades de mortos não podem ser alteradas');
    return new;
end
$$;

create or replace trigger tg_lote_abate_mortos_em_lote_aberto
    before update of qtde_mortos_viagem, qtde_mortos_sequestro on novra_pec.lote_abate
    for each row
    when (old.data_encerramento is not null and new.data_encerramento is not null)
    execute function novra_pec.lote_abate_mortos_em_lote_aberto();

-- A lot's state moves only through its routines: the closing and the reopening of its weighing
-- set and clear who closed it and when (novra_pec.pkg_lote_abate_encerrar_pesagem,
-- pkg_lote_abate_liberar_pesagem), and the release to invoicing belongs to invoicing. The
-- module's roles are refused a direct write of those columns, a new lot born closed or released
-- included (SQLSTATE 42501); the routines run as their owner and pass, as does a superuser.
create or replace function novra_pec.lote_abate_estado_pelas_rotinas() returns trigger
    language plpgsql
as $$
declare
    v_encerramento_mudou boolean;
    v_liberacao_mudou boolean;
begin
    if not novra.usuario_sob_guarda() then
        return new;
    end if;
    if tg_op = 'INSERT' then
        v_encerramento_mudou := new.data_encerramento is not null or new.usuario_encerramento is not null;
        v_liberacao_mudou := new.data_liberacao_fat is not null;
    else
        v_encerramento_mudou := (new.data_encerramento, new.usuario_encerramento)
                                is distinct from (old.data_encerramento, old.usuario_encerramento);
        v_liberacao_mudou := new.data_liberacao_fat is distinct from old.data_liberacao_fat;
    end if;
    if v_encerramento_mudou then
        raise exception 'O encerramento do Lote % só é alterado pelas rotinas de encerramento e liberação da pesagem.',
              new.id_lote_abate
              using errcode = '42501';
    end if;
    if v_liberacao_mudou then
        raise exception 'A liberação para o Faturamento do Lote % não pode ser alterada diretamente.',
              new.id_lote_abate
              using errcode = '42501';
    end if;
    return new;
end
$$;

create or replace trigger tg_lote_abate_estado_pelas_rotinas
    before insert or update of data_encerramento, usuario_encerramento, data_liberacao_fat
    on novra_pec.lote_abate
    for each row execute function novra_pec.lote_abate_estado_pelas_rotinas();

-- A lot stays with its company: moving it onto a purchase order of another company is refused
-- to the module's roles (SQLSTATE 42501), whatever companies the login may work for. The
-- companies are read as the function's owner, so that an order the login cannot see is told
-- too (whom the guard binds is asked in the trigger's condition, as the writer).
create or replace function novra_pec.lote_abate_mesma_empresa() returns trigger
    language plpgsql security definer
    set search_path = pg_catalog, pg_temp
as $$
declare
    v_antiga numeric;
    v_nova numeric;
begin
    select o.codigo_empresa into v_antiga
      from novra_pec.ordem_compra_gado o where o.id_ordem_compra_gado = old.id_ordem_compra_gado;
    select o.codigo_empresa into v_nova
      from novra_pec.ordem_compra_gado o where o.id_ordem_compra_gado = new.id_ordem_compra_gado;
    if v_nova is distinct from v_antiga then
        raise exception 'O Lote % é da empresa %: não pode passar para a ordem de compra %, da empresa %.',
              old.id_lote_abate, v_antiga, new.id_ordem_compra_gado, v_nova
              using errcode = '42501';
    end if;
    return new;
end
$$;

create or replace trigger tg_lote_abate_mesma_empresa
    before update of id_ordem_compra_gado on novra_pec.lote_abate
    for each row
    when (new.id_ordem_compra_gado is distinct from old.id_ordem_compra_gado and novra.usuario_sob_guarda())
    execute function novra_pec.lote_abate_mesma_empresa();

-- A closed lot's dependants are read-only to the module's roles: its slaughter records, its
-- quarter stock, its archived scale file, the head received into its pens and the import records
-- of its rows. TG_ARGV[0] says what cannot be done in the closed-lot refusal (55000). The
-- routines that write them (the quartering of a closed lot) run as their owner, whom the guard
-- does not bind. A write made by another trigger (a slaughter record created or removed with its
-- weighing row, an import record's sequence, a cascade) is left to the guards of the statement
-- that made it: the triggers fire only for a statement's own rows (pg_trigger_depth() = 0).
create or replace function novra_pec.lote_abate_dependente_encerrado() returns trigger
    language plpgsql
as $$
declare
    v_novo numeric;
    v_antigo numeric;
begin
    if not novra.usuario_sob_guarda() then
        return coalesce(new, old);
    end if;
    if tg_op <> 'DELETE' then
        if tg_table_name = 'carcaca_pesagem_importacao' then
            select c.id_lote_abate into v_novo
              from novra_pec.carcaca_pesagem c where c.id_carcaca_pesagem = new.id_carcaca_pesagem;
        else
            v_novo := new.id_lote_abate;
        end if;
        perform novra_pec.lote_abate_recusa_encerrado(v_novo, tg_argv[0]);
    end if;
    if tg_op <> 'INSERT' then
        if tg_table_name = 'carcaca_pesagem_importacao' then
            select c.id_lote_abate into v_antigo
              from novra_pec.carcaca_pesagem c where c.id_carcaca_pesagem = old.id_carcaca_pesagem;
        else
            v_antigo := old.id_lote_abate;
        end if;
        if v_antigo is distinct from v_novo then
            perform novra_pec.lote_abate_recusa_encerrado(v_antigo, tg_argv[0]);
        end if;
    end if;
    return coalesce(new, old);
end
$$;

create or replace trigger tg_registro_abate_em_lote_aberto
    before insert or update or delete on novra_pec.registro_abate
    for each row when (pg_trigger_depth() = 0)
    execute function novra_pec.lote_abate_dependente_encerrado('seus registros de abate não podem ser alterados');

create or replace trigger tg_estoque_quarteio_em_lote_aberto
    before insert or update or delete on novra_pcp.estoque_quarteio
    for each row when (pg_trigger_depth() = 0)
    execute function novra_pec.lote_abate_dependente_encerrado(
        'seu estoque do quarteio virtual só é alterado pelo quarteio');

create or replace trigger tg_lote_abate_arquivo_em_lote_aberto
    before insert or update or delete on novra_pec.lote_abate_arquivo
    for each row when (pg_trigger_depth() = 0)
    execute function novra_pec.lote_abate_dependente_encerrado('seu arquivo importado não pode ser alterado');

create or replace trigger tg_lote_abate_curral_em_lote_aberto
    before insert or update or delete on novra_pec.lote_abate_curral
    for each row when (pg_trigger_depth() = 0)
    execute function novra_pec.lote_abate_dependente_encerrado(
        'as cabeças recebidas em seus currais não podem ser alteradas');

-- The import records of a file, hundreds in one statement, are checked once per lot of the
-- statement; a change or removal of one, row by row.
create or replace function novra_pec.carcaca_pesagem_importacao_em_lote_aberto() returns trigger
    language plpgsql
as $$
declare
    v_lote numeric;
begin
    if novra.usuario_sob_guarda() then
        for v_lote in select distinct c.id_lote_abate
                        from novas n
                        join novra_pec.carcaca_pesagem c on c.id_carcaca_pesagem = n.id_carcaca_pesagem
                       order by 1 loop
            perform novra_pec.lote_abate_recusa_encerrado(v_lote, tg_argv[0]);
        end loop;
    end if;
    return null;
end
$$;

create or replace trigger tg_carcaca_pesagem_importacao_insere_em_lote_aberto
    after insert on novra_pec.carcaca_pesagem_importacao
    referencing new table as novas
    for each statement when (pg_trigger_depth() = 0)
    execute function novra_pec.carcaca_pesagem_importacao_em_lote_aberto(
        'os registros de importação de suas pesagens não podem ser alterados');

create or replace trigger tg_carcaca_pesagem_importacao_em_lote_aberto
    before update or delete on novra_pec.carcaca_pesagem_importacao
    for each row when (pg_trigger_depth() = 0)
    execute function novra_pec.lote_abate_dependente_encerrado(
        'os registros de importação de suas pesagens não podem ser alterados');

-- The archived files are kept without row-level security (the import writes a file with COPY,
-- which row-level security does not allow): the module's roles read none of their text
-- (grants.sql), and a file written, replaced or removed is checked against the login's company
-- rights here (42501), as politicas.sql checks the rows of every other dependant.
create or replace function novra_pec.lote_abate_arquivo_confere_empresa() returns trigger
    language plpgsql
as $$
begin
    if novra.usuario_sob_guarda() then
        if tg_op <> 'DELETE' then
            perform novra_pec.lote_abate_confere_permissao(new.id_lote_abate);
        end if;
        if tg_op <> 'INSERT' then
            perform novra_pec.lote_abate_confere_permissao(old.id_lote_abate);
        end if;
    end if;
    return coalesce(new, old);
end
$$;

create or replace trigger tg_lote_abate_arquivo_empresa
    before insert or update or delete on novra_pec.lote_abate_arquivo
    for each row execute function novra_pec.lote_abate_arquivo_confere_empresa();

-- The import record carries the animal's slaughter sequence from the scale file.
create or replace function novra_pec.carcaca_pesagem_importacao_sequencia() returns trigger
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

create or replace trigger tg_carcaca_pesagem_importacao_sequencia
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

create or replace function novra_pec.notifica_lote_pesagem(p_id_lote_abate numeric) returns void
    language sql
as $$
    select pg_notify('pesagem_lote', trim_scale(p_id_lote_abate)::text)
$$;

create or replace function novra_pec.carcaca_pesagem_notifica_lote() returns trigger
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

create or replace trigger tg_carcaca_pesagem_notifica_insert
    after insert on novra_pec.carcaca_pesagem
    referencing new table as novas
    for each statement execute function novra_pec.carcaca_pesagem_notifica_lote();

create or replace trigger tg_carcaca_pesagem_notifica_update
    after update on novra_pec.carcaca_pesagem
    referencing old table as antigas new table as novas
    for each statement execute function novra_pec.carcaca_pesagem_notifica_lote();

create or replace trigger tg_carcaca_pesagem_notifica_delete
    after delete on novra_pec.carcaca_pesagem
    referencing old table as antigas
    for each statement execute function novra_pec.carcaca_pesagem_notifica_lote();

create or replace function novra_pec.lote_abate_notifica_lote() returns trigger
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
create or replace trigger tg_lote_abate_notifica_update
    after update on novra_pec.lote_abate
    referencing old table as antigas new table as novas
    for each statement execute function novra_pec.lote_abate_notifica_lote();

-- The audit log takes rows from any login with the insert right, under any user name and date.
-- Beside what the writer said, each row gets the login of the session that wrote it
-- (session_user: the login account, also under SET ROLE) and the server's clock (an instant,
-- whatever the session's time zone), overwriting whatever the insert gave for them, so that a
-- forged name is told from the login that wrote it.
create or replace function novra.log_novra_origem() returns trigger
    language plpgsql
as $$
begin
    new.usuario_sessao := session_user;
    new.data_servidor := clock_timestamp();
    return new;
end
$$;

create or replace trigger tg_log_novra_origem
    before insert on novra.log_novra
    for each row execute function novra.log_novra_origem();
