-- Sample database of the invoice example; the build turns it into invoice.db.
CREATE TABLE customers (
    id     INTEGER PRIMARY KEY,
    name   TEXT NOT NULL,
    street TEXT NOT NULL,
    city   TEXT NOT NULL
);
CREATE TABLE invoices (
    id          INTEGER PRIMARY KEY,
    number      TEXT NOT NULL,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    issued      DATE NOT NULL -- YYYY-MM-DD
);
CREATE TABLE invoice_lines (
    invoice_id INTEGER NOT NULL REFERENCES invoices(id),
    position   INTEGER NOT NULL,
    item       TEXT NOT NULL,
    qty        INTEGER NOT NULL,
    price      REAL NOT NULL,
    discount   REAL NOT NULL DEFAULT 0, -- percent
    PRIMARY KEY (invoice_id, position)
);

INSERT INTO customers VALUES
    (1, 'Müller & Söhne GmbH', 'Hauptstraße 12', '80331 München'),
    (2, 'Café {Curly} \Backslash Ltd', '1 Brace Lane', 'Leeds LS1 4AP');

INSERT INTO invoices VALUES
    (1, 'INV-2026-0042', 1, '2026-03-14'),
    (2, 'INV-2026-0043', 2, '2026-03-15');

INSERT INTO invoice_lines VALUES
    (1, 1, 'Oak desk', 2, 349.00, 0),
    (1, 2, 'Ergonomic chair', 4, 189.50, 10),
    (1, 3, 'Desk lamp', 6, 24.90, 0),
    (1, 4, 'Cable tray', 10, 7.25, 5),
    (2, 1, 'Espresso cups (set of 6)', 3, 18.00, 0),
    (2, 2, 'Grinder', 1, 129.00, 0);

-- What the template reads: one row per invoice line, the amount after discount.
CREATE VIEW lines AS
    SELECT invoice_id, position, item AS Item, qty AS Qty, price AS Price,
           discount AS Discount, round(qty * price * (100 - discount) / 100, 2) AS Amount
    FROM invoice_lines;
CREATE VIEW invoice_heads AS
    SELECT i.id, i.number AS Number, i.issued AS Issued, c.name AS Customer,
           c.street AS Street, c.city AS City
    FROM invoices i JOIN customers c ON c.id = i.customer_id;
