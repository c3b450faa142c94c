"""A small Spring-style Java service: controllers with routes, services injected by field and by
constructor, JPA entities with their repositories, a static helper called across files, and a
client calling one of the service's own routes.

Run as a script, it writes the files below the directory it is given (the Java benchmark corpus
adds them to its tree that way)."""

import sys
import textwrap
from pathlib import Path

BASE = "src/main/java/org/petclinic"

PETCLINIC = {
    f"{BASE}/model/Person.java": """
        package org.petclinic.model;

        /** Someone with a name. */
        public class Person {
            protected String firstName;
            protected String lastName;

            public String getLastName() {
                return lastName;
            }
        }
        """,
    f"{BASE}/owner/Owner.java": """
        package org.petclinic.owner;

        import jakarta.persistence.Entity;
        import jakarta.persistence.Table;
        import org.petclinic.model.Person;

        @Entity
        @Table(name = "owners")
        public class Owner extends Person {
            private String city;

            public String getCity() {
                return city;
            }
        }
        """,
    f"{BASE}/owner/OwnerRepository.java": """
        package org.petclinic.owner;

        import java.util.List;
        import org.springframework.data.jpa.repository.JpaRepository;

        public interface OwnerRepository extends JpaRepository<Owner, Integer> {
            List<Owner> findByLastName(String lastName);
        }
        """,
    f"{BASE}/owner/OwnerService.java": """
        package org.petclinic.owner;

        import org.springframework.stereotype.Service;

        @Service
        public class OwnerService {
            private final OwnerRepository owners;

            public OwnerService(OwnerRepository owners) {
                this.owners = owners;
            }

            public Owner find(int id) {
                return owners.findById(id).orElse(null);
            }
        }
        """,
    f"{BASE}/owner/OwnerController.java": """
        package org.petclinic.owner;

        import org.petclinic.system.Validation;
        import org.springframework.beans.factory.annotation.Autowired;
        import org.springframework.web.bind.annotation.*;

        @RestController
        @RequestMapping("/owners")
        public class OwnerController {
            @Autowired
            private OwnerService service;

            @GetMapping("/owners/{ownerId}")
            public Owner show(@PathVariable("ownerId") int ownerId) {
                return Validation.check(service.find(ownerId));
            }

            @PostMapping("/owners/new")
            public String create(@RequestBody Owner owner) {
                return "redirect:/owners/" + owner.getLastName();
            }
        }
        """,
    f"{BASE}/system/Validation.java": """
        package org.petclinic.system;

        public final class Validation {
            public static <T> T check(T value) {
                if (value == null) {
                    throw new IllegalArgumentException("missing");
                }
                return value;
            }
        }
        """,
    f"{BASE}/vet/VetController.java": """
        package org.petclinic.vet;

        import org.springframework.web.bind.annotation.GetMapping;
        import org.springframework.web.bind.annotation.RestController;

        @RestController
        class VetController {
            @GetMapping("/vets")
            public String list() {
                return "vets";
            }
        }
        """,
    f"{BASE}/vet/VetClient.java": """
        package org.petclinic.vet;

        import org.springframework.web.client.RestTemplate;

        public class VetClient {
            private final RestTemplate rest = new RestTemplate();

            public String all() {
                return rest.getForObject("http://vets.local/vets", String.class);
            }
        }
        """,
}


def write_sample(root, files=PETCLINIC):
    root = Path(root)
    for rel, text in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(textwrap.dedent(text).lstrip("\n"))
    return root


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: java_sample.py DIRECTORY")
    write_sample(sys.argv[1])
