// Opens each HSQLDB 1.8 file database given (a path without its .script, .properties
// ... ending) with HSQLDB's own jar and prints what it holds, every name as the hex of
// its UTF-8 bytes so that any character compares exactly:
//   database <n>
//   table <schema hex> <name hex> <rows>
//   column <table hex> <name hex>        (in the order of the table's columns)
//   user <name hex> <admin>
//   failed <message>                     (the database did not open)
// Run by HsqldbJarRowsTest:  java -cp /usr/share/java/hsqldb1.8.0.jar ListNames.java db...
import java.nio.charset.StandardCharsets;
import java.sql.*;

public class ListNames {
    static String hex(String text) {
        StringBuilder out = new StringBuilder();
        for (byte b : text.getBytes(StandardCharsets.UTF_8))
            out.append(String.format("%02x", b & 0xff));
        return out.length() == 0 ? "-" : out.toString();
    }

    static String quoted(String name) {
        return "\"" + name.replace("\"", "\"\"") + "\"";
    }

    public static void main(String[] args) throws Exception {
        Class.forName("org.hsqldb.jdbcDriver");
        for (int i = 0; i < args.length; i++) {
            System.out.println("database " + i);
            try (Connection c = DriverManager.getConnection("jdbc:hsqldb:file:" + args[i] + ";ifexists=true", "SA", "");
                 Statement s = c.createStatement()) {
                ResultSet tables = s.executeQuery("SELECT TABLE_SCHEM, TABLE_NAME FROM INFORMATION_SCHEMA.SYSTEM_TABLES "
                                                  + "WHERE TABLE_SCHEM <> 'INFORMATION_SCHEMA' ORDER BY TABLE_SCHEM, TABLE_NAME");
                java.util.List<String[]> names = new java.util.ArrayList<>();
                while (tables.next())
                    names.add(new String[] {tables.getString(1), tables.getString(2)});
                for (String[] t : names) {
                    try (Statement count = c.createStatement();
                         ResultSet rows = count.executeQuery("SELECT COUNT(*) FROM " + quoted(t[0]) + "." + quoted(t[1]))) {
                        rows.next();
                        System.out.println("table " + hex(t[0]) + " " + hex(t[1]) + " " + rows.getLong(1));
                    }
                }
                ResultSet columns = s.executeQuery("SELECT TABLE_NAME, COLUMN_NAME FROM INFORMATION_SCHEMA.SYSTEM_COLUMNS "
                                                   + "WHERE TABLE_SCHEM <> 'INFORMATION_SCHEMA' "
                                                   + "ORDER BY TABLE_SCHEM, TABLE_NAME, ORDINAL_POSITION");
                while (columns.next())
                    System.out.println("column " + hex(columns.getString(1)) + " " + hex(columns.getString(2)));
                ResultSet users = s.executeQuery("SELECT USER, ADMIN FROM INFORMATION_SCHEMA.SYSTEM_USERS ORDER BY USER");
                while (users.next())
                    System.out.println("user " + hex(users.getString(1)) + " " + users.getBoolean(2));
                s.execute("SHUTDOWN");
            } catch (SQLException e) {
                System.out.println("failed " + e.getMessage().replace('\n', ' '));
            }
        }
    }
}
