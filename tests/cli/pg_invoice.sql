-- The invoice example's tables and views for PostgreSQL; the rows come from invoice.db. The
-- views give the names and types the SQLite ones give (REAL is float8, names keep their case).
CREATE TABLE customers (
    id     integer PRIMARY KEY,
    name   text NOT NULL,
    street text NOT NULL,
    city   text NOT NULL
);
CREATE TABLE invoices (
    id          integer PRIMARY KEY,
    number      text NOT NULL,
    customer_id integer NOT NULL REFERENCES customers(id),
    issued      date NOT NULL
);
CREATE TABLE invoice_lines (
    invoice_id integer NOT NULL REFERENCES invoices(id),
    position   integer NOT NULL,
    item       text NOT NULL,
    qty        integer NOT NULL,
    price      float8 NOT NULL,
    discount   float8 NOT NULL DEFAULT 0,
    PRIMARY KEY (invoice_id, position)
);
CREATE VIEW lines AS
    SELECT invoice_id, position, item AS "Item", qty AS "Qty", price AS "Price",
           discount AS "Discount",
           round((qty * price * (100 - discount) / 100)::numeric, 2)::float8 AS "Amount"
    FROM invoice_lines;
CREATE VIEW invoice_heads AS
    SELECT i.id, i.number AS "Number", i.issued AS "Issued", c.name AS "Customer",
           c.street AS "Street", c.city AS "City"
    FROM invoices i JOIN customers c ON c.id = i.customer_id;
