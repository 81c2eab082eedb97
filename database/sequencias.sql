-- Every sequence that gives a column of the enterprise schemas its default continues after the
-- highest key of its column (never going back), so that rows loaded with their keys written out
-- (demo.sql, bench/historico_abate.sql) leave the next key free. Included by those files, inside
-- their transactions.

do $seq$
declare
    c record;
    v_max numeric;
begin
    for c in
        select n.nspname, t.relname, a.attname,
               substring(pg_get_expr(d.adbin, d.adrelid) from 'nextval\(''([^'']+)''') as sequencia
          from pg_attrdef d
          join pg_class t on t.oid = d.adrelid
          join pg_namespace n on n.oid = t.relnamespace
          join pg_attribute a on a.attrelid = d.adrelid and a.attnum = d.adnum
         where n.nspname in ('novra', 'novra_pec', 'novra_mat', 'novra_ven', 'novra_fis', 'novra_pcp')
           and pg_get_expr(d.adbin, d.adrelid) like 'nextval(%'
    loop
        execute format('select max(%I) from %I.%I', c.attname, c.nspname, c.relname) into v_max;
        if v_max is not null then
            perform setval(c.sequencia::regclass, greatest(ceil(v_max)::bigint,
                                                            (select last_value from pg_sequences s
                                                              where format('%I.%I', s.schemaname, s.sequencename)::regclass
                                                                    = c.sequencia::regclass)));
        end if;
    end loop;
end
$seq$;
