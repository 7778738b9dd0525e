-- The target table of the sample import: one row per order line.
DROP TABLE IF EXISTS order_lines;
CREATE TABLE order_lines (
  order_id  INT NOT NULL,
  status    VARCHAR(20),
  customer  VARCHAR(100),
  placed    DATETIME,
  city      VARCHAR(60),
  zip       VARCHAR(10),
  note      VARCHAR(200),
  sku       VARCHAR(20) NOT NULL,
  qty       INT,
  price     DECIMAL(10,2),
  shipped   DATE,
  PRIMARY KEY (order_id, sku)
) CHARACTER SET utf8mb4;
