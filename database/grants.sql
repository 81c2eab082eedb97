-- Privileges: every grant and revoke of the schema, in one place, run last by install.sql (and
-- again by the upgrade files). Everything the weighing module does is granted to the role
-- novra_user; the logins (operador, and each operator's own role at a plant) are its members and
-- inherit it. PUBLIC gets only public.dual. Which rows of a table a login reaches is the business
-- of politicas.sql (row-level security), what a closed lot keeps that of triggers.sql. Every
-- statement can run again.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

-- The demonstration login is a member of novra_user (roles.sql creates both; a concurrent
-- install that made it a member first is tolerated).
do $membro$
begin
    if not pg_has_role('operador', 'novra_user', 'member') then
        begin
            grant novra_user to operador;
        exception when duplicate_object or unique_violation then
            null;
        end;
    end if;
end
$membro$;

grant usage on schema novra, novra_pec, novra_mat, novra_ven, novra_fis, novra_pcp to novra_user;

grant select on public.dual to public;

-- Tables: read and write everything of the five schemas of the work ...
grant select, insert, update, delete on all tables in schema novra_pec, novra_mat, novra_ven, novra_fis, novra_pcp
    to novra_user;

-- ... except what follows.

-- The audit log is written, never rewritten: rows are added and read, not changed or removed, and
-- the database numbers them (its sequence, the column's default): an insert may not name
-- id_log_novra, so that no row can take a number ahead of the sequence and make the next audit
-- rows fail.
revoke all on novra.log_novra from novra_user;
grant select on novra.log_novra to novra_user;
grant insert (usuario, data, form, action, observacao, usuario_sessao, data_servidor) on novra.log_novra
    to novra_user;

-- The configuration and the user settings are only read; the session handover is reached through
-- its view only; the role passwords and the count of wrong guesses are nobody's.
grant select on novra.config_novra, novra.usuario_empresa, novra.usuario_parametro to novra_user;
grant select, insert, update, delete on novra.novra_session to novra_user;
revoke all on novra.novra_session_dados, novra.senha_papel, novra.senha_papel_falha from public;

-- The weighing record is read by the module's roles and written through its routine only
-- (registro_peso.sql), the occupancy of the addresses read and kept by its triggers only
-- (ocupacao_endereco.sql).
revoke insert, update, delete, truncate on novra_pec.captura_peso, novra_pec.captura_peso_cadeia,
                                           novra_pec.ocupacao_endereco_carcaca
    from novra_user;

-- The archived scale files: the module writes, replaces and removes a lot's file and never
-- reads it back; its text is read by nobody of the module's roles (the file is kept without
-- row-level security: the import writes it with COPY).
revoke select on novra_pec.lote_abate_arquivo from novra_user;
grant select (id_lote_abate_arquivo, id_lote_abate) on novra_pec.lote_abate_arquivo to novra_user;

-- Sequences: their next values, never a value set by hand (setval needs UPDATE).
grant usage, select on all sequences in schema novra, novra_pec, novra_mat, novra_ven, novra_fis, novra_pcp
    to novra_user;

-- Routines: only novra_user may run them ...
revoke execute on all routines in schema novra, novra_pec, novra_mat, novra_ven, novra_fis, novra_pcp
    from public;
grant execute on all routines in schema novra, novra_pec, novra_mat, novra_ven, novra_fis, novra_pcp
    to novra_user;
-- ... but not the occupancy's, which its triggers alone call (they run as their owner).
revoke execute on function novra_pec.carcaca_pesagem_ocupacao_endereco(),
                           novra_pec.carcaca_pesagem_ocupacao_zera(),
                           novra_pec.recalcula_ocupacao_endereco()
    from public, novra_user;
