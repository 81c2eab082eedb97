-- Privileges. Everything the weighing module does is granted to the role novra_user;
-- logins (operador) inherit it as members. PUBLIC gets only public.dual.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

grant usage on schema novra, novra_pec, novra_mat, novra_ven, novra_fis, novra_pcp to novra_user;

grant select on public.dual to public;

-- Tables: read and write everything of the six schemas ...
grant select, insert, update, delete on all tables in schema novra_pec, novra_mat, novra_ven, novra_fis, novra_pcp
    to novra_user;
-- The audit log is written, never rewritten: rows are added and read, not changed or removed.
grant select, insert on novra.log_novra to novra_user;

-- ... except the configuration and the user settings, which the module only reads, the
-- session handover, which is reached through its view only, and the role passwords, which
-- nobody reads.
grant select on novra.config_novra, novra.usuario_empresa, novra.usuario_parametro to novra_user;
grant select, insert, update, delete on novra.novra_session to novra_user;
revoke all on novra.novra_session_dados, novra.senha_papel, novra.senha_papel_falha from public;

grant usage, select on all sequences in schema novra, novra_pec, novra_mat, novra_ven, novra_fis, novra_pcp
    to novra_user;

-- Routines: only novra_user may run them.
revoke execute on all routines in schema novra, novra_pec, novra_mat, novra_ven, novra_fis, novra_pcp
    from public;
grant execute on all routines in schema novra, novra_pec, novra_mat, novra_ven, novra_fis, novra_pcp
    to novra_user;
