terraform {
  required_providers {
    aws = { source = "hashicorp/aws" }
  }
}

variable "region" {
  type    = string
  default = "eu-west-1"
}

resource "aws_s3_bucket" "orders" {
  bucket = "orders-${var.region}"
}

module "queue" {
  source = "./modules/queue"
  name   = "orders.created"
}

output "bucket" {
  value = aws_s3_bucket.orders.id
}
